// Private to the layer: drawing a form's labels ahead of its first frame.
#pragma once

class TForm;

// The form's visible labels whose size waits to be worked out are measured
// and drawn on a helper thread while the UI thread goes on (creating the
// window); the first label asked for its size takes the results.
void StartDrawingVisibleLabels(const TForm& form);
