#pragma once

#include <QObject>

#include "ui/Desktop.h"
#include "ui/Guard.h"

namespace kagirio::windows {

// Connects a control's signal to a form's event handler; the handler runs through the guard,
// so a failure ends it with the error box.
template <typename Sender, typename Signal, typename Form>
void connectHandler(Sender* sender, Signal signal, Form* form, ui::Desktop& desktop,
                    void (Form::*handler)()) {
    QObject::connect(sender, signal, form, [form, &desktop, handler] {
        ui::guarded(desktop, [form, handler] { (form->*handler)(); });
    });
}

}  // namespace kagirio::windows
