// What the file-name checks need of the host dialog runner: the window that
// owns questions asked for the host dialog, and the dialog's caption.
#pragma once

// The dialog while it exists, else its owner window, else null.
void* QELDialogBoxOwner();
// The caption read from the dialog when it was made ("" before).
const char* QELDialogCaption();
