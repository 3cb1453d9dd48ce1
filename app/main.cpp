// The entry point: creates the one form and runs the message loop.
#include "F_main.h"

// The program reads no arguments.
int main() {
    try {
        Application->Initialize();
        Application->CreateForm(Form_main);
        Application->Run();
    } catch (const Exception& E) {
        Application->ShowException(E);
    } catch (...) {
        Application->ShowException(Exception(""));
    }
    ReleaseSerialPort();
    return 0;
}
