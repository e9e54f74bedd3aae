// Which engine the page's media player picks for an address, in its order:
// HLS, DASH, YouTube, Vimeo, plain files, else the content type decides.
import assert from "node:assert/strict";
import { test } from "node:test";
import { kindOfContentType, mediaKind } from "../../assets/assets/media-player.js";

test("addresses are recognised in order", () => {
  const cases = [
    ["https://cdn.test/live/index.m3u8", "hls"],
    ["https://cdn.test/live/INDEX.M3U8?token=abc&x=1", "hls"],
    ["https://vimeo.test/video/1/master.m3u8", "hls"],
    ["https://cdn.test/dash/manifest.mpd", "dash"],
    ["https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=10", "youtube"],
    ["https://youtu.be/dQw4w9WgXcQ", "youtube"],
    ["https://m.youtube.com/shorts/dQw4w9WgXcQ", "youtube"],
    ["https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", "youtube"],
    ["https://vimeo.com/76979871", "vimeo"],
    ["https://player.vimeo.com/video/76979871?h=abc", "vimeo"],
    ["https://player.vimeo.com/progressive_redirect/playback/1/file.mp4", "video"],
    ["https://cdn.test/a/lesson.MP4", "video"],
    ["https://cdn.test/a/clip.webm?sig=1", "video"],
    ["https://cdn.test/a/clip.mov", "video"],
    ["https://cdn.test/a/talk.mp3", "audio"],
    ["https://cdn.test/stream/play?id=7", null],
    ["https://www.youtube.com/channel/abc", null],
  ];
  for (const [src, kind] of cases) assert.equal(mediaKind(src), kind, src);
});

test("addresses that are not web addresses are refused", () => {
  for (const src of ["", "not a url", "javascript:alert(1)", "file:///etc/passwd", "data:video/mp4;base64,AA"]) {
    assert.throws(() => mediaKind(src), undefined, src);
  }
});

test("content types name the engine", () => {
  const cases = [
    ["video/mp4", "video"],
    ["Video/WebM; codecs=vp9", "video"],
    ["audio/mpeg", "audio"],
    ["application/vnd.apple.mpegurl", "hls"],
    ["application/x-mpegURL", "hls"],
    ["application/dash+xml", "dash"],
    ["text/html; charset=utf-8", null],
    ["", null],
    [null, null],
  ];
  for (const [type, kind] of cases) assert.equal(kindOfContentType(type), kind, String(type));
});
