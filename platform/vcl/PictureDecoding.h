// Private to the layer: decoding a form's pictures ahead of their drawing.
#pragma once

class TForm;

// The pictures of the form's hidden controls that have never been decoded
// are decoded on a helper thread at the size their controls draw them, so
// that showing them later costs only the drawing. Meant for after a frame:
// only what is shown is decoded before the first one.
void DecodeHiddenPicturesAhead(const TForm& form);
// Whether any such picture is left, so that a frame schedules the decoding
// only while there is some: a readout that changes several times a second
// must not wake the program for nothing after every frame.
bool HiddenPicturesWaitForDecoding(const TForm& form);

// The pictures of the form's visible controls that are not decoded at the
// size they are drawn start decoding on helper threads, while the UI thread
// goes on (creating the window); the first paint takes the results.
void StartDecodingVisiblePictures(const TForm& form);
