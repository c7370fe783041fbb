#include "fake_session.h"

#include "fake_system_services.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// A fresh fake that keeps the room its script and output had grown to: a
// run then takes no memory for them, which under AddressSanitizer costs
// more than the run itself.
void reset_keeping_room() {
  std::vector<FakeEvent> script = std::move(fake.script);
  std::string output = std::move(fake.output);
  fake_reset();
  script.clear();
  output.clear();
  fake.script = std::move(script);
  fake.output = std::move(output);
}

} // namespace

void script_fake_session(FuzzBytes &input) {
  reset_keeping_room();
  fake.script.reserve(input.size);
  int type_ahead = input.take() % 8;
  for (int i = 0; i < type_ahead && input.size > 0; ++i)
    fake.type_ahead.push_back(static_cast<char>(input.take()));
  while (input.size > 0) {
    uint8_t byte = input.take();
    if (byte != 0xff) {
      fake.script.push_back({byte, 0});
      continue;
    }
    uint8_t n = input.take();
    if (n == 0xff)
      fake.script.push_back({0xff, 0});
    else
      fake_pause((n + 1) * 50);
  }
}

long long poll_bound(size_t input_size) {
  long long seconds = fake.now_ms / 1000 + 1;
  return 4 * (static_cast<long long>(input_size) + seconds + 4);
}
