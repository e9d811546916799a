// The topic help opens on, asked for at each kind of place the user can
// reach: a sheet field, a menu and its items, the prompts on the message
// line (typed into or not) and the questions that follow them.

#include "app/help_context.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "console/headless_backend.h"
#include "console/key_script.h"
#include "storage/storage_test_world.h"

namespace calvox {
namespace {

// Plays keys into a whole program in a fresh working directory; every Help
// key records the topic key instead of opening the viewer.
std::vector<std::string> topics_asked(const std::string& keys) {
  testing::WorkDir dir;
  std::atomic<int> break_flag{0};
  HeadlessBackend backend(parse_key_script(keys).items, nullptr, nullptr, false, break_flag);
  Application app(backend, Memory::kDefaultBudget, break_flag);
  app.program.exit = [](int) {};
  std::vector<std::string> topics;
  app.program.keyboard.help = [&] {
    topics.push_back(help_topic_key(app.help_context.help_place()));
  };
  app.program.start(std::nullopt, false);
  app.program.main_loop();
  return topics;
}

TEST(HelpContext, TheTopicOfEachPlace) {
  struct Case {
    const char* keys;
    const char* topic;
  };
  // "x=1<Enter>" gives a model to save; "<F4>m<Enter>" saves it as m.QV.
  // clang-format off
  const Case cases[] = {
      // A sheet field, before and while it is edited.
      {"<F1>",                                          "prr"},
      {"x=1<Enter>;<F1>",                               "pvi"},
      {"x=1<F1>",                                       "prr"},
      {"x=1<Enter><Right><F1>",                         "prr"},
      // The questions after a file name typed at the prompt, for each save
      // command and for Delete file, and after the default taken with Enter.
      {"x=1<Enter><F4>m<Enter><F4>m<Enter><F1>",        "c51"},
      {"x=1<Enter><F4>m<Enter><F4><Enter><F1>",         "c51"},
      {"x=1<Enter>/svm<Enter>/svm<Enter><F1>",          "c51"},
      {"x=1<Enter>/sum<Enter>/sum<Enter><F1>",          "c51"},
      {"x=1<Enter><F4>m<Enter>/sdm<Enter><Enter><F1>",  "c48"},
      // The file-name prompts, with the answer offered or being typed.
      {"<F3><F1>",                                      "c52"},
      {"<F3>ab<F1>",                                    "c52"},
      {"x=1<Enter><F4>m<F1>",                           "c54"},
      // The Disk Index, reached by a typed name or by the name offered, is
      // a sheet: help on its field.
      {"x=1<Enter><F4>m<Enter><F3>*<Enter><F1>",        "pdds"},
      {"x=1<Enter><F4>m<Enter><F3>*<Enter><F2><F3><Enter><F1>", "pdds"},
      // A menu, an item under the bar, and the pointing prompt of each
      // command, reached by its letter or with the bar and Enter.
      {"/<F1>",                                         "c410"},
      {"/<Down><Down><F1>",                             "c414"},
      {"x=1<Enter>/b<F1>",                              "c413"},
      {"x=1<Enter>/c<F1>",                              "c414"},
      {"x=1<Enter>/d<F1>",                              "c415"},
      {"x=1<Enter>/i<F1>",                              "c416"},
      {"x=1<Enter>/m<F1>",                              "c417"},
      {"x=1<Enter>/p<F1>",                              "c420"},
      {"x=1<Enter>/<Down><Down><Enter><F1>",            "c414"},
      // Examine's prompts, empty or typed into.
      {"/ev<F1>",                                       "c441"},
      {"/evx<F1>",                                      "c441"},
      {"/ee<F1>",                                       "c442"},
      {"/eex<F1>",                                      "c442"},
      {"/e<Down><Enter>x<F1>",                          "c442"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(topics_asked(c.keys), std::vector<std::string>{c.topic}) << c.keys;
  }
}

}  // namespace
}  // namespace calvox
