#pragma once
// The dialogues around the stored catalogue (FILE-INV.TLV and DISK-INV.TLV):
// the load at start-up with its retry and quit questions, and the save with
// its question, drive prompt and retry screens. The records, the reading and
// writing and the commit protocol are store/'s.

#include "console/messages.h"
#include "store/catalogue.h"

namespace talliver {

// Fills the empty catalogue from the two files, or leaves it empty and sets
// menu_choice to 5 when there is no FILE-INV.TLV. end_program: the user quit,
// a file is missing or memory ran out; the files are left as they were.
Flow load_inventory(Inventory& inventory, const char* file_inv_path, const char* disk_inv_path,
                    int& menu_choice);
// Asks whether to save, then writes both files so that the previous pair or
// the new one survives any failure. end_program after "Abnormal Termination!".
Flow save_inventory(Inventory& inventory, const char* file_inv_path, int drive_confirmed,
                    const char* disk_inv_path);
void stop_on_missing_disk_file();

}  // namespace talliver
