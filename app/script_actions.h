// The script commands that belong to the Program's other parts: the online loop, the dialer
// and the phone directory, the block transfers and external protocols without their closing
// key wait, child programs. What has no part to go to yet says so through Unavailable.
#pragma once

#include "script/script_actions.h"

namespace app {

class Program;

class ProgramScriptActions : public script::ScriptActions {
public:
  explicit ProgramScriptActions(Program &program) : p_(program) {}

  void online() override;
  script::Outcome dial(const std::string &what, bool redial) override;
  script::Outcome dialName(const std::string &name) override;
  void hangUp() override;
  script::Outcome transfer(const std::string &protocol, bool receive,
                           const std::string &files) override;
  bool isExternal(const std::string &name) override;
  script::Outcome spawn(const std::vector<std::string> &argv) override;
  script::Outcome shell(const std::string &command) override;
  script::Outcome capture(const std::string &argument) override;
  script::Outcome functionKey(int n) override;
  script::Outcome loadMacros(const std::string &name) override;
  script::Outcome loadDirectory(const std::string &name) override;
  script::Outcome asciiTransmit(const std::string &file) override;
  script::Outcome host() override;

private:
  Program &p_;
  int externalIndex(const std::string &name) const;
  script::Outcome connected(int result, bool redial);
};

} // namespace app
