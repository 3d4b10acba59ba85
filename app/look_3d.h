// The 3D look of the program's dialogs and message boxes: the classic raised
// and sunken frames of Qt's built-in Windows style, drawn in the system's
// colours, with the button order and the always-underlined mnemonics of the
// original platform.
#ifndef ZEB_APP_LOOK_3D_H_
#define ZEB_APP_LOOK_3D_H_

// Makes the look the application's style; a second call does nothing.
// Returns false when the style is not available (the look stays as it was).
// Needs the QApplication.
bool Install3dLook();

// Gives the application back the style it had before Install3dLook; does
// nothing when the look is not installed.
void Remove3dLook();

// True while the look is installed.
bool Is3dLookInstalled();

#endif  // ZEB_APP_LOOK_3D_H_
