#pragma once
// The regions of the 80 x 25 screen that several dialogs share. A dialog that
// writes into one takes its rows and edges from here; the columns of its own
// texts inside a region stay with the dialog.

namespace talliver {

inline constexpr int SCREEN_ROWS = 25;
inline constexpr int SCREEN_COLS = 80;
inline constexpr int PARKED_ROW = 25;  // cursor row that hides the cursor
// The bottom row: the key prompts of wait_to_proceed and the menu's hint.
inline constexpr int HINT_ROW = 24;

// The error notice of a failed operation: the reason on NOTICE_ROW, the
// line that asks for a key on NOTICE_KEY_ROW below it, both from NOTICE_COL.
inline constexpr int NOTICE_ROW = 21;
inline constexpr int NOTICE_KEY_ROW = 22;
inline constexpr int NOTICE_COL = 2;

// Where a report file or the export went (show_written_notice): a row
// below the main menu that none of its lines take.
inline constexpr int WRITTEN_ROW = 22;
inline constexpr int WRITTEN_COL = 2;

// The work window beside the main menu: a double frame on rows WORK_TOP to
// WORK_BOTTOM, columns WORK_LEFT to WORK_RIGHT.
inline constexpr int WORK_TOP = 3;
inline constexpr int WORK_BOTTOM = 15;
inline constexpr int WORK_LEFT = 41;
inline constexpr int WORK_RIGHT = 72;
inline constexpr int WORK_WIDTH = WORK_RIGHT - WORK_LEFT + 1;  // 32, the frame included

// The three rows under the work window where its dialogs ask and tell: a
// message of two lines takes PROMPT_ROW_1 and PROMPT_ROW_2, a notice of
// three (the printer's) starts at PROMPT_TOP.
inline constexpr int PROMPT_TOP = 16;
inline constexpr int PROMPT_ROW_1 = 17;
inline constexpr int PROMPT_ROW_2 = 18;

}  // namespace talliver
