#pragma once

namespace kagirio::ui {

// Whether the program provides the desktop's secret store for its data folder, as a window
// shows and turns it: the start-up layer keeps the switch (the user's activation file and the
// service on the bus), so a window knows neither. Off until the user turns it on.
class ServiceSwitch {
  public:
    virtual ~ServiceSwitch() = default;

    // On for this data folder, as the user's activation file says now (kagirio-cli may have
    // turned it meanwhile). Throws the store's FileError when the file cannot be read.
    virtual bool on() const = 0;
    // Turns it as the user asked; what stands in the way (another program's file, another
    // program on the bus) the switch tells the user itself. Throws as on() does, and when the
    // file cannot be written.
    virtual void turn(bool on) = 0;
};

}  // namespace kagirio::ui
