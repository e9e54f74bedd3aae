/*
 * Checks how a course is turned into a flat list of playable items, how the neighbours of the
 * current item and the item to open are found in it, and how attachments and short texts are
 * shown. The playlist tests build courses with chapter() and lesson(), pass them through
 * buildPlaylist and, where order matters, read the result as short names from itemNames. The
 * numbers they expect are indexes into playlist.items, counted from 0. Nothing is drawn and no
 * backend is involved.
 */
#include <gtest/gtest.h>

#include "frontend/screens/learning/AttachmentAddress.h"
#include "frontend/screens/learning/Playlist.h"

namespace kestrova::learning {
namespace {

// The video address is set only when ownVideo is true, and that decides whether a chapter with
// lessons gets an item of its own. A position of nullopt stands for one the backend left out.
Chapter chapter(std::string id, Integer position, bool ownVideo, std::vector<Lesson> lessons = {}) {
  Chapter c;
  c.id = std::move(id);
  c.position = position;
  if (ownVideo) c.video_url = "https://media.test/" + c.id + ".mp4";
  c.lessons = std::move(lessons);
  return c;
}

Lesson lesson(std::string id, Integer position) {
  Lesson l;
  l.id = std::move(id);
  l.position = position;
  return l;
}

// "c1" for a chapter item, "c1/l1" for a lesson item.
std::vector<std::string> itemNames(const Playlist& playlist) {
  std::vector<std::string> names;
  for (const auto& item : playlist.items) {
    // A chapter item has no lesson, so the slash and the lesson's id are added only when there is
    // one.
    names.push_back(item.chapter->id + (item.lesson ? "/" + item.lesson->id : ""));
  }
  return names;
}

TEST(Playlist, OrdersChaptersAndLessonsAndChoosesTheirItems) {
  struct Case {
    const char* name;
    std::vector<Chapter> chapters;
    std::vector<std::string> items;
  } cases[] = {
      {"no chapters", {}, {}},
      {"missing positions sort first, ties keep the backend's order",
       {chapter("c3", 3, true), chapter("cx", std::nullopt, true), chapter("c1", 1, true),
        chapter("c1b", 1, true), chapter("cy", std::nullopt, true)},
       {"cx", "cy", "c1", "c1b", "c3"}},
      {"a chapter with lessons and its own video: the chapter, then its lessons in order",
       {chapter("c1", 1, true, {lesson("l2", 2), lesson("l0", std::nullopt), lesson("l1", 1)})},
       {"c1", "c1/l0", "c1/l1", "c1/l2"}},
      {"a chapter with lessons and no video of its own: only the lessons",
       {chapter("c1", 1, false, {lesson("l1", 1), lesson("l2", 2)}), chapter("c2", 2, false)},
       {"c1/l1", "c1/l2", "c2"}},
  };
  for (const auto& c : cases) {
    Course course;
    course.chapters = c.chapters;
    const Playlist playlist = buildPlaylist(&course);
    EXPECT_EQ(itemNames(playlist), c.items) << c.name;
    // The chapter list also keeps chapters without an item of their own: in the last case c1 has
    // no video, yet both chapters are counted.
    EXPECT_EQ(playlist.chapters.size(), c.chapters.size()) << c.name;
  }
  // A course that is not there gives an empty playlist.
  EXPECT_TRUE(buildPlaylist(nullptr).items.empty());
}

TEST(Playlist, NeighboursAtTheEndsAndWithoutACurrentItem) {
  Course course;
  course.chapters = {chapter("c1", 1, true, {lesson("l1", 1)}), chapter("c2", 2, true)};
  const Playlist playlist = buildPlaylist(&course);  // c1, c1/l1, c2
  // The table holds pointers to these strings, because a null pointer means that there is no
  // current chapter at all, which is a different case from an unknown id.
  const std::string c1 = "c1", c2 = "c2", gone = "gone";
  struct Case {
    const char* name;
    const std::string* chapter;
    std::optional<std::string> lesson;
    std::optional<std::size_t> current, previous, next;
  } cases[] = {
      {"first item: no Prev", &c1, std::nullopt, 0, std::nullopt, 1},
      {"a lesson in the middle", &c1, "l1", 1, 0, 2},
      {"last item: no Next", &c2, std::nullopt, 2, 1, std::nullopt},
      {"no current chapter: Next leads to the first item", nullptr, std::nullopt, std::nullopt,
       std::nullopt, 0},
      {"a chapter not in the playlist", &gone, std::nullopt, std::nullopt, std::nullopt, 0},
      {"a lesson not in the playlist", &c1, "nope", std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    // For c1/l1 the current index is 1, so the neighbours are 0 and 2. When the chapter or the
    // lesson is not found, current and previous stay empty and next is 0, so that Next still leads
    // into the list.
    const auto where = neighboursOf(playlist, c.chapter, c.lesson);
    EXPECT_EQ(where.current, c.current) << c.name;
    EXPECT_EQ(where.previous, c.previous) << c.name;
    EXPECT_EQ(where.next, c.next) << c.name;
  }
}

TEST(Playlist, DurationTextPercentAndWatermark) {
  // Minutes are not carried over into hours: 3600 seconds read 60m 0s. A length of 0 counts as
  // unknown, like a missing one, and gives the word Video.
  EXPECT_EQ(playlistDurationText(59), "0m 59s");
  EXPECT_EQ(playlistDurationText(3600), "60m 0s");
  EXPECT_EQ(playlistDurationText(125), "2m 5s");
  EXPECT_EQ(playlistDurationText(std::nullopt), "Video");
  EXPECT_EQ(playlistDurationText(0), "Video");

  EXPECT_EQ(completionPercent(0, 0), 0);
  EXPECT_EQ(completionPercent(1, 8), 13);  // 12.5 rounds upward
  EXPECT_EQ(completionPercent(1, 3), 33);
  EXPECT_EQ(completionPercent(3, 3), 100);

  // The name is cut to five characters, not bytes: Ünïcödé keeps its first five letters although
  // they take eight bytes in UTF-8. The email steps in when the name is missing, and an empty
  // phone leaves no space before the @.
  struct Case {
    Text phone, name, email;
    const char* text;
  } cases[] = {
      {"9876543210", "Alexandra", "alex@example.com", "9876543210 @Alexa"},
      {std::nullopt, "Jo", "jo@example.com", "@Jo"},
      {"", std::nullopt, "priyanka.rao@example.com", "@priya"},
      {std::nullopt, "Ünïcödé", std::nullopt, "@Ünïcö"},
  };
  for (const auto& c : cases) EXPECT_EQ(watermarkText(c.phone, c.name, c.email), c.text);
}

TEST(Playlist, DownloadOnlyForAssignments) {
  // The word assignment in either the title or the file name is enough, in capitals or not. It has
  // to be whole, so "Assign ment" and "assign.pdf" do not count.
  struct Case {
    Text title, name;
    bool download;
  } cases[] = {
      {"Weekly ASSIGNMENT 3", "sheet.pdf", true}, {"Notes", "assignment-2.docx", true},
      {"Assignments", std::nullopt, true},        {"Chapter Notes", "notes.pdf", false},
      {std::nullopt, std::nullopt, false},        {"Assign ment", "assign.pdf", false},
  };
  for (const auto& c : cases) {
    Attachment a;
    a.title = c.title;
    a.name = c.name;
    EXPECT_EQ(offersDownload(a), c.download)
        << c.title.value_or("-") << " / " << c.name.value_or("-");
  }
}

TEST(AttachmentAddress, ChoosesBetweenTheFileItselfAndTheDocumentViewer) {
  // Viewer addresses carry the file's own address as a percent-encoded parameter. Without the
  // encoding, the & in get?id=1&v=2 would end the parameter early.
  const std::string viewer = std::string(kDocumentViewer) + "?embedded=true&url=";
  // The stated type goes before the ending of the address: a PDF type shows a.docx directly, while
  // a docx type sends a.pdf.txt to the viewer. An empty address, or one with the javascript or
  // file scheme, shows nothing.
  struct Case {
    const char* type;
    const char* url;
    std::optional<std::string> shown;
  } cases[] = {
      {"PDF", "https://files.test/a.docx", "https://files.test/a.docx"},
      {"docx", "https://files.test/a.pdf.txt", viewer + "https%3A%2F%2Ffiles.test%2Fa.pdf.txt"},
      {"PPTX", "https://files.test/slides", viewer + "https%3A%2F%2Ffiles.test%2Fslides"},
      {"xls", "https://files.test/s.xls", viewer + "https%3A%2F%2Ffiles.test%2Fs.xls"},
      {"application/vnd.oasis.opendocument.text", "https://files.test/w.odt",
       viewer + "https%3A%2F%2Ffiles.test%2Fw.odt"},
      {"application/msword", "https://files.test/w.doc", "https://files.test/w.doc"},
      {"application/vnd.ms-excel", "https://files.test/s.xls", "https://files.test/s.xls"},
      {"", "https://files.test/NOTES.PDF", "https://files.test/NOTES.PDF"},
      {"", "https://files.test/a.docx", "https://files.test/a.docx"},
      {"image/png", "https://files.test/p.png", "https://files.test/p.png"},
      {"doc", "https://files.test/get?id=1&v=2 x",
       viewer + "https%3A%2F%2Ffiles.test%2Fget%3Fid%3D1%26v%3D2%20x"},
      {"doc", "https://files.test/(a)!~*'_-.b", viewer + "https%3A%2F%2Ffiles.test%2F(a)!~*'_-.b"},
      {"pdf", "", std::nullopt},
      {"pdf", "javascript:alert(1)", std::nullopt},
      {"", "file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(attachmentDisplayAddress(c.url, c.type), c.shown) << c.type << " " << c.url;
  }
}

TEST(Playlist, ChoosesTheItemToOpen) {
  Course course;
  course.chapters = {chapter("c1", 1, true, {lesson("l1", 1), lesson("l2", 2)}),
                     chapter("c2", 2, false, {lesson("l3", 1)}), chapter("c3", 3, true)};
  // The only free item, so the case that uses freeOnly has one possible answer, c1/l1.
  course.chapters[0].lessons[0].is_free = true;
  const Playlist playlist = buildPlaylist(&course);  // c1, c1/l1, c1/l2, c2/l3, c3
  auto all = [](const PlaylistItem&) { return true; };
  auto freeOnly = [](const PlaylistItem& item) { return item.isFree(); };
  // The item played last wins if it still exists and may play. Otherwise it is the first playable
  // item of a chapter not completed: with c1 done that is c2/l3, at index 3. With every chapter
  // completed it is the first item again.
  struct Case {
    const char* name;
    std::optional<ResumeItem> last;
    std::vector<std::string> completed;
    std::function<bool(const PlaylistItem&)> mayPlay;
    std::optional<std::string> opens;
  } cases[] = {
      {"nothing known: the first", std::nullopt, {}, all, "c1"},
      {"the lesson played last", ResumeItem{"c1", "l2"}, {"c1"}, all, "c1/l2"},
      {"the chapter video played last", ResumeItem{"c3", std::nullopt}, {}, all, "c3"},
      {"first of a chapter not completed", std::nullopt, {"c1"}, all, "c2/l3"},
      {"all completed: the first", std::nullopt, {"c1", "c2", "c3"}, all, "c1"},
      {"a lesson since deleted", ResumeItem{"c2", "gone"}, {"c1"}, all, "c2/l3"},
      {"a chapter since deleted", ResumeItem{"gone", std::nullopt}, {}, all, "c1"},
      {"locked items are passed over", ResumeItem{"c1", "l2"}, {}, freeOnly, "c1/l1"},
      {"nothing may play",
       std::nullopt,
       {},
       [](const PlaylistItem&) { return false; },
       std::nullopt},
  };
  for (const auto& c : cases) {
    const auto at = itemToOpen(playlist, c.last, c.completed, c.mayPlay);
    std::optional<std::string> name;
    // The index becomes a name only when there is one, so "nothing to open" stays nullopt and is
    // compared as such.
    if (at) name = itemNames(playlist)[*at];
    EXPECT_EQ(name, c.opens) << c.name;
  }
  EXPECT_EQ(itemToOpen(buildPlaylist(nullptr), std::nullopt, {}, all), std::nullopt);
}

}  // namespace
}  // namespace kestrova::learning
