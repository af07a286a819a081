/*
 * Holds the fixed texts of the program's confirmation and notice boxes, each shown by one
 * MessageBox call. The confirmations are true only for IDOK, so Escape, the close box, or a
 * stopped worker's IDCANCEL all count as no.
 */
#include "platform/desktop/notice_boxes.h"

#include "platform/desktop/message_box.h"

bool ConfirmDeleteOperation() {
    return MessageBox("Are you sure you want to delete this operation in queue?",
                      "Delete Operation", MB_OKCANCEL) == IDOK;
}

bool ConfirmCancelOperation() {
    return MessageBox("Are you sure you want to cancel?\nThe current operation will be aborted.",
                      "Cancel Operation", MB_OKCANCEL) == IDOK;
}

bool ConfirmQuit() {
    return MessageBox("Are you sure you want to quit?\nThe current operation will be aborted.",
                      "Quit", MB_OKCANCEL) == IDOK;
}

void ShowUnexpectedError() {
    MessageBox("An unexpected Error occurred\nMorvane will be terminated", "Unexpected Error",
               MB_OK);
}

void ShowPspNotSupported() {
    MessageBox(
        "Sorry, PSP does not support video files without audio track.\nPlease use PSP High "
        "Quality.",
        "Not supported", MB_OK);
}
