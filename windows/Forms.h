#pragma once

#include "store/KdfParams.h"
#include "ui/Desktop.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/Unit3.h"

namespace kagirio {

// The program's three windows, created in this order (the login window's creation handler
// runs before the others exist) and linked to one another. They live for the whole run.
struct Forms {
    Forms(ui::Desktop& desktop, const store::KdfParams& kdf)
        : form3(desktop, kdf), form1(desktop, kdf, form3), form2(desktop, form1) {
        form3.setMainWindow(form1);
        form1.setEditor(form2);
    }

    TForm3 form3;  // login window
    TForm1 form1;  // main window
    TForm2 form2;  // entry editor
};

}  // namespace kagirio
