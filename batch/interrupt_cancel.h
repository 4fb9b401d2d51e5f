#pragma once
// Ctrl+C during a device command of batch mode: the first SIGINT asks the command to stop
// between two words (the operations ask CancelRequested), so that the part is powered down with
// its lines idle and the user is told what it holds; a second one ends the program at once by
// the handler that was there before (the exit hooks). Outside a command SIGINT ends the program
// as always; a SIGINT that was ignored (nohup, a background job) stays ignored.
namespace tolmak {

class InterruptCancels {
  public:
    InterruptCancels();
    ~InterruptCancels();
    InterruptCancels(const InterruptCancels&) = delete;
    InterruptCancels& operator=(const InterruptCancels&) = delete;

  private:
    bool installed_ = false;
};

// Whether a SIGINT came while an InterruptCancels was in force.
bool interruptRequested();

}  // namespace tolmak
