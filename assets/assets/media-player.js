// The page-side media player: one address in, a video (or audio) with the
// theme's controls out. It reports to C++ through island events:
//   time      {current, duration}   at most four times a second
//   playing   true / false          playback started, or paused / seeking / stopped
//   ended                           playback reached the end
//   controls  true / false          whether its controls are showing
//   failed    message               the address could not be played (shown in place)
//   rate      number                the student chose a speed on the control bar
//   captions  true / false          the student turned captions on or off
//   volume    {volume, muted}       the volume changed
// Props: src, title, dark, seek {position, token} (a new token moves playback),
// rate (playback speed, pitch kept), captions (WebVTT text, checked by C++;
// null: no "CC" button), captionsOn, command {token, action, value} (a key's
// action: toggle, seekBy, jumpTo (fraction), volume, mute, fullscreen).

const HLS_MODULE = "/assets/vendor/hls.min.mjs";
const DASH_MODULE = "/assets/vendor/dash.mediaplayer.min.js";
const YOUTUBE_API = "https://www.youtube.com/iframe_api";
const VIMEO_API = "https://player.vimeo.com/api/player.js";
const TIME_EVERY_MS = 250;
const CONTROLS_LINGER_MS = 2500;
const OUTSIDE_PLAYER_TIMEOUT_MS = 15000;

const RATES = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2];

const VIDEO_FILE = /\.(mp4|ogg|ogv|webm|mov|m4v)$/;
const AUDIO_FILE = /\.(mp3|m4a|aac|wav|oga|opus|flac|weba)$/;

// The YouTube video id of a long or short YouTube address, or null.
export function youtubeId(url) {
  const host = url.hostname.replace(/^(www\.|m\.)/, "");
  let id = null;
  if (host === "youtu.be") id = url.pathname.slice(1).split("/")[0];
  else if (host === "youtube.com" || host === "youtube-nocookie.com" || host === "music.youtube.com") {
    if (url.pathname === "/watch") id = url.searchParams.get("v");
    else {
      const m = url.pathname.match(/^\/(embed|shorts|live|v)\/([^/?#]+)/);
      if (m) id = m[2];
    }
  }
  return id && /^[A-Za-z0-9_-]{6,}$/.test(id) ? id : null;
}

// Which engine plays an address, in this order: HLS, DASH, YouTube, Vimeo,
// a plain video or audio file; null when only its content type can tell.
// Throws for an address that cannot be read as one.
export function mediaKind(src) {
  const url = new URL(src);
  if (url.protocol !== "http:" && url.protocol !== "https:") throw new Error("not a web address");
  const path = url.pathname.toLowerCase();
  const lower = src.toLowerCase();
  if (path.endsWith(".m3u8")) return "hls";
  if (path.endsWith(".mpd")) return "dash";
  if (youtubeId(url)) return "youtube";
  if (lower.includes("vimeo") && !lower.includes("progressive_redirect") && !lower.includes(".m3u8")) return "vimeo";
  if (VIDEO_FILE.test(path)) return "video";
  if (AUDIO_FILE.test(path)) return "audio";
  return null;
}

// The kind a content type names, or null.
export function kindOfContentType(type) {
  const t = (type || "").split(";")[0].trim().toLowerCase();
  if (t === "application/vnd.apple.mpegurl" || t === "application/x-mpegurl" || t === "audio/mpegurl") return "hls";
  if (t === "application/dash+xml") return "dash";
  if (t.startsWith("video/")) return "video";
  if (t.startsWith("audio/")) return "audio";
  return null;
}

async function probeContentType(src) {
  let response = await fetch(src, { method: "HEAD", mode: "cors", credentials: "omit" });
  if (!response.ok) {
    const abort = new AbortController();
    response = await fetch(src, { mode: "cors", credentials: "omit", headers: { Range: "bytes=0-0" }, signal: abort.signal });
    abort.abort();
  }
  if (!response.ok) throw new Error(`the address answered ${response.status}`);
  return kindOfContentType(response.headers.get("content-type"));
}

const scripts = new Map();
function loadScript(src) {
  if (!scripts.has(src)) {
    scripts.set(
      src,
      new Promise((resolve, reject) => {
        const tag = document.createElement("script");
        tag.src = src;
        tag.async = true;
        tag.onload = resolve;
        tag.onerror = () => {
          scripts.delete(src);
          reject(new Error("could not load " + src));
        };
        document.head.appendChild(tag);
      }),
    );
  }
  return scripts.get(src);
}

function withTimeout(promise, ms, message) {
  return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(message)), ms))]);
}

function youtubeApi() {
  if (window.YT?.Player) return Promise.resolve(window.YT);
  return withTimeout(
    new Promise((resolve, reject) => {
      const previous = window.onYouTubeIframeAPIReady;
      window.onYouTubeIframeAPIReady = () => {
        previous?.();
        resolve(window.YT);
      };
      loadScript(YOUTUBE_API).catch(reject);
    }),
    OUTSIDE_PLAYER_TIMEOUT_MS,
    "the YouTube player could not be reached",
  );
}

function vimeoApi() {
  return withTimeout(
    loadScript(VIMEO_API).then(() => window.Vimeo),
    OUTSIDE_PLAYER_TIMEOUT_MS,
    "the Vimeo player could not be reached",
  );
}

const ICONS = {
  play: '<path d="M8 5v14l11-7z"/>',
  pause: '<path d="M6 5h4v14H6zM14 5h4v14h-4z"/>',
  volume: '<path d="M4 9v6h4l5 4V5L8 9zM16 8.5a5 5 0 0 1 0 7" fill="none" stroke="currentColor" stroke-width="2"/>',
  muted: '<path d="M4 9v6h4l5 4V5L8 9z"/><path d="M16 9l5 6M21 9l-5 6" stroke="currentColor" stroke-width="2"/>',
  full: '<path d="M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5" fill="none" stroke="currentColor" stroke-width="2"/>',
};
function iconButton(label, icon) {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "mp-button";
  setIcon(b, label, icon);
  return b;
}
function setIcon(button, label, icon) {
  button.setAttribute("aria-label", label);
  button.title = label;
  button.innerHTML = `<svg viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">${ICONS[icon]}</svg>`;
}
function clock(seconds) {
  if (!Number.isFinite(seconds) || seconds < 0) return "0:00";
  const s = Math.floor(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const ss = String(s % 60).padStart(2, "0");
  return h ? `${h}:${String(m).padStart(2, "0")}:${ss}` : `${m}:${ss}`;
}
function finite(n) {
  return Number.isFinite(n) ? n : 0;
}
function rateLabel(rate) {
  return `${Number(rate.toFixed(2))}×`;
}

// One player inside `element`; a new address means a new player (C++ keys
// the island by playlist item), so only the theme and seeks change later.
function createMediaPlayer(element, props, emit) {
  const root = document.createElement("div");
  root.className = "mp";
  root.classList.toggle("mp-dark", !!props.dark);
  element.appendChild(root);

  let destroyed = false;
  let cleanup = [];
  let controlsShown = null;
  let lastTime = 0;
  let appliedSeek = 0;
  let seekTo = null; // waits for the media to be ready
  // {ready(), seek(t)}, and where the engine allows: togglePlay(), seekBy(s),
  // jumpTo(fraction), setVolume(v), setMuted(m), setRate(r), captions(text, on)
  let media = null;
  let rate = Number(props.rate) || 1;
  let captions = props.captions || null;
  let captionsOn = !!props.captionsOn;
  let appliedCommand = props.command?.token ?? 0;

  const setControls = (shown) => {
    if (shown === controlsShown) return;
    controlsShown = shown;
    root.classList.toggle("mp-controls-hidden", !shown);
    emit("controls", shown);
  };
  const reportTime = (current, duration, force) => {
    const now = performance.now();
    if (!force && now - lastTime < TIME_EVERY_MS) return;
    lastTime = now;
    emit("time", { current: finite(current), duration: finite(duration) });
  };
  const fail = (message) => {
    if (destroyed) return;
    const box = document.createElement("div");
    box.className = "mp-error";
    box.setAttribute("role", "alert");
    const title = document.createElement("strong");
    title.textContent = "This video cannot be played.";
    const detail = document.createElement("span");
    detail.textContent = message;
    box.append(title, detail);
    root.querySelector(".mp-error")?.remove();
    root.appendChild(box);
    setControls(true);
    emit("playing", false);
    emit("failed", message);
  };
  const applySeek = (seek) => {
    if (!seek || seek.token === appliedSeek) return;
    appliedSeek = seek.token;
    seekTo = seek.position;
    if (media?.ready()) {
      media.seek(seekTo);
      seekTo = null;
    }
  };
  const ready = () => {
    if (seekTo !== null && media) {
      media.seek(seekTo);
      seekTo = null;
    }
    media?.setRate?.(rate);
  };
  const applyCommand = (command) => {
    if (!command || command.token === appliedCommand) return;
    appliedCommand = command.token;
    if (!media) return;
    const value = Number(command.value) || 0;
    switch (command.action) {
      case "toggle":
        media.togglePlay?.();
        break;
      case "seekBy":
        media.seekBy?.(value);
        break;
      case "jumpTo":
        media.jumpTo?.(value);
        break;
      case "volume":
        media.setVolume?.(Math.min(1, Math.max(0, value)));
        break;
      case "mute":
        media.setMuted?.(!!command.value);
        break;
      case "fullscreen":
        toggleFullScreen();
        break;
    }
  };
  // The whole panel goes full screen, so the watermark and the lesson's
  // buttons laid over the player stay with it.
  const toggleFullScreen = () => {
    if (document.fullscreenElement) document.exitFullscreen?.();
    else
      (element.parentElement ?? root)
        .requestFullscreen?.()
        .then(() => screen.orientation?.lock?.("landscape").catch(() => {}))
        .catch(() => {});
  };

  // ---- A <video> with our own controls (files, HLS, DASH) -------------------
  function videoElement() {
    const video = document.createElement("video");
    video.className = "mp-video";
    video.crossOrigin = "anonymous";
    video.playsInline = true;
    video.autoplay = true;
    video.preload = "auto";
    video.setAttribute("aria-label", props.title || "Course Video");
    const stage = document.createElement("div");
    stage.className = "mp-stage";
    stage.appendChild(video);
    root.appendChild(stage);

    const bar = document.createElement("div");
    bar.className = "mp-bar";
    const play = iconButton("Play", "play");
    const time = document.createElement("span");
    time.className = "mp-time";
    time.textContent = "0:00 / 0:00";
    const seek = document.createElement("input");
    seek.type = "range";
    seek.className = "mp-seek";
    seek.min = "0";
    seek.max = "1000";
    seek.step = "1";
    seek.value = "0";
    seek.setAttribute("aria-label", "Seek");
    const speed = document.createElement("select");
    speed.className = "mp-rate";
    speed.setAttribute("aria-label", "Playback speed");
    for (const r of RATES) speed.add(new Option(rateLabel(r), String(r)));
    const cc = document.createElement("button");
    cc.type = "button";
    cc.className = "mp-cc";
    cc.textContent = "CC";
    cc.setAttribute("aria-label", "CC captions");
    cc.title = "Captions";
    const mute = iconButton("Mute", "volume");
    const full = iconButton("Full screen", "full");
    bar.append(play, time, seek, speed, cc, mute, full);
    root.appendChild(bar);

    let hideTimer = 0;
    let seeking = false;
    const show = () => {
      setControls(true);
      clearTimeout(hideTimer);
      hideTimer = setTimeout(() => {
        if (!video.paused && !video.ended && !root.matches(":focus-within")) setControls(false);
      }, CONTROLS_LINGER_MS);
    };
    const paint = () => {
      setIcon(play, video.paused ? "Play" : "Pause", video.paused ? "play" : "pause");
      setIcon(mute, video.muted ? "Unmute" : "Mute", video.muted ? "muted" : "volume");
      const d = finite(video.duration);
      time.textContent = `${clock(video.currentTime)} / ${clock(d)}`;
      if (!seeking) seek.value = d > 0 ? String(Math.round((video.currentTime / d) * 1000)) : "0";
      seek.setAttribute("aria-valuetext", `${clock(video.currentTime)} of ${clock(d)}`);
    };
    const start = () => {
      const attempt = video.play();
      // Without a gesture the browser may refuse sound: play muted instead.
      attempt?.catch?.((err) => {
        if (destroyed || err?.name !== "NotAllowedError") return;
        video.muted = true;
        video.play().catch(() => paint());
      });
    };
    const on = (target, type, fn) => {
      target.addEventListener(type, fn);
      cleanup.push(() => target.removeEventListener(type, fn));
    };
    on(play, "click", () => (video.paused ? start() : video.pause()));
    on(video, "click", () => (video.paused ? start() : video.pause()));
    on(mute, "click", () => {
      video.muted = !video.muted;
      paint();
    });
    on(full, "click", toggleFullScreen);
    on(speed, "change", () => emit("rate", Number(speed.value)));
    on(cc, "click", () => emit("captions", !captionsOn));
    on(video, "volumechange", () => {
      paint();
      emit("volume", { volume: video.volume, muted: video.muted });
    });
    on(seek, "input", () => {
      seeking = true;
      const d = finite(video.duration);
      if (d > 0) time.textContent = `${clock((seek.value / 1000) * d)} / ${clock(d)}`;
    });
    on(seek, "change", () => {
      seeking = false;
      const d = finite(video.duration);
      if (d > 0) video.currentTime = (seek.value / 1000) * d;
    });
    on(root, "pointermove", show);
    on(root, "pointerdown", show);
    on(root, "focusin", show);
    on(video, "timeupdate", () => {
      paint();
      if (!video.seeking) reportTime(video.currentTime, video.duration, false);
    });
    on(video, "loadedmetadata", () => {
      paint();
      ready();
    });
    // Stream engines may set their own speed when they attach or switch.
    on(video, "ratechange", () => {
      if (video.playbackRate !== rate) video.playbackRate = rate;
      speed.value = String(rate);
    });
    on(video, "playing", () => {
      paint();
      show();
      emit("playing", true);
    });
    on(video, "pause", () => {
      paint();
      setControls(true);
      emit("playing", false);
    });
    on(video, "seeking", () => emit("playing", false));
    on(video, "seeked", () => {
      reportTime(video.currentTime, video.duration, true);
      if (!video.paused) emit("playing", true);
    });
    on(video, "ended", () => {
      reportTime(video.currentTime, video.duration, true);
      setControls(true);
      emit("ended");
    });
    on(video, "error", () => {
      const code = video.error?.code;
      fail(
        code === 4
          ? "The address does not hold a format this player can show."
          : code === 2
            ? "The video stopped loading: the network failed."
            : "The video could not be decoded.",
      );
    });
    cleanup.push(() => clearTimeout(hideTimer));
    paint();
    setControls(true);
    // Captions as a track made from the checked text; the text never becomes
    // markup of the page.
    let track = null;
    let trackUrl = null;
    const showCaptions = (text, on) => {
      cc.hidden = !text;
      cc.setAttribute("aria-pressed", on ? "true" : "false");
      cc.classList.toggle("on", !!on);
      if (track && track.dataset.text !== text) {
        track.remove();
        URL.revokeObjectURL(trackUrl);
        track = null;
      }
      if (text && !track) {
        trackUrl = URL.createObjectURL(new Blob([text], { type: "text/vtt" }));
        track = document.createElement("track");
        track.kind = "captions";
        track.label = "Captions";
        track.srclang = "en";
        track.src = trackUrl;
        track.dataset.text = text;
        video.appendChild(track);
      }
      for (const t of video.textTracks) t.mode = on && text ? "showing" : "hidden";
    };
    on(video.textTracks, "addtrack", () => showCaptions(captions, captionsOn));
    cleanup.push(() => trackUrl && URL.revokeObjectURL(trackUrl));
    const setRate = (r) => {
      video.preservesPitch = true;
      video.defaultPlaybackRate = r;
      video.playbackRate = r;
      speed.value = String(r);
    };
    media = {
      ready: () => video.readyState >= 1,
      seek: (t) => {
        video.currentTime = t;
      },
      togglePlay: () => (video.paused ? start() : video.pause()),
      seekBy: (s) => {
        video.currentTime = Math.max(0, Math.min(finite(video.duration) || Infinity, video.currentTime + s));
      },
      jumpTo: (f) => {
        if (finite(video.duration) > 0) video.currentTime = f * video.duration;
      },
      setVolume: (v) => {
        video.volume = v;
        if (v > 0) video.muted = false;
      },
      setMuted: (m) => {
        video.muted = m;
      },
      setRate,
      captions: showCaptions,
    };
    setRate(rate);
    showCaptions(captions, captionsOn);
    return { video, start };
  }

  async function playFile(src) {
    const { video, start } = videoElement();
    video.src = src;
    start();
  }

  async function playHls(src) {
    const { video, start } = videoElement();
    const { default: Hls } = await import(HLS_MODULE);
    if (destroyed) return;
    if (Hls.isSupported()) {
      const hls = new Hls({ xhrSetup: (xhr) => (xhr.withCredentials = false) });
      cleanup.push(() => hls.destroy());
      hls.on(Hls.Events.ERROR, (_, data) => {
        if (data.fatal) fail(`The stream failed (${data.details}).`);
      });
      hls.loadSource(src);
      hls.attachMedia(video);
      hls.on(Hls.Events.MANIFEST_PARSED, start);
    } else if (video.canPlayType("application/vnd.apple.mpegurl")) {
      video.src = src;
      start();
    } else {
      fail("This system cannot play streams.");
    }
  }

  async function playDash(src) {
    const { video } = videoElement();
    const dash = await import(DASH_MODULE);
    if (destroyed) return;
    const player = dash.MediaPlayer().create();
    cleanup.push(() => player.destroy());
    player.on("error", (e) => fail(`The stream failed (${e?.error?.message || e?.error || "error"}).`));
    player.initialize(video, src, true);
  }

  async function playYouTube(src) {
    const id = youtubeId(new URL(src));
    const holder = document.createElement("div");
    holder.className = "mp-embed";
    root.appendChild(holder);
    const target = document.createElement("div");
    holder.appendChild(target);
    const YT = await youtubeApi();
    if (destroyed) return;
    let poll = 0;
    const player = new YT.Player(target, {
      videoId: id,
      width: "100%",
      height: "100%",
      playerVars: { autoplay: 1, playsinline: 1, rel: 0 },
      events: {
        onReady: (ev) => {
          ready();
          ev.target.playVideo();
        },
        onStateChange: (ev) => {
          clearInterval(poll);
          if (ev.data === YT.PlayerState.PLAYING) {
            emit("playing", true);
            poll = setInterval(() => reportTime(player.getCurrentTime(), player.getDuration(), true), TIME_EVERY_MS);
          } else if (ev.data === YT.PlayerState.ENDED) {
            reportTime(player.getCurrentTime(), player.getDuration(), true);
            emit("playing", false);
            emit("ended");
          } else if (ev.data === YT.PlayerState.PAUSED) {
            emit("playing", false);
          }
        },
        onError: (ev) => fail(`YouTube refused this video (error ${ev.data}).`),
      },
    });
    media = {
      ready: () => !!player.seekTo,
      seek: (t) => player.seekTo(t, true),
      togglePlay: () => (player.getPlayerState?.() === YT.PlayerState.PLAYING ? player.pauseVideo() : player.playVideo()),
      seekBy: (s) => player.seekTo(Math.max(0, player.getCurrentTime() + s), true),
      jumpTo: (f) => player.seekTo(f * player.getDuration(), true),
      setVolume: (v) => player.setVolume?.(Math.round(v * 100)),
      setMuted: (m) => (m ? player.mute?.() : player.unMute?.()),
      setRate: (r) => player.setPlaybackRate?.(r),
    };
    embeddedControls(holder);
    cleanup.push(() => {
      clearInterval(poll);
      player.destroy?.();
    });
  }

  async function playVimeo(src) {
    const holder = document.createElement("div");
    holder.className = "mp-embed";
    root.appendChild(holder);
    const Vimeo = await vimeoApi();
    if (destroyed) return;
    const player = new Vimeo.Player(holder, { url: src, autoplay: true, responsive: true });
    player.on("timeupdate", (d) => reportTime(d.seconds, d.duration, false));
    player.on("play", () => emit("playing", true));
    player.on("pause", () => emit("playing", false));
    player.on("ended", () => emit("ended"));
    player.on("error", (e) => fail(`Vimeo refused this video (${e?.name || "error"}).`));
    player.ready().then(ready, (e) => fail(`Vimeo refused this video (${e?.name || "error"}).`));
    const quiet = (promise) => promise?.catch?.(() => {});
    media = {
      ready: () => true,
      seek: (t) => quiet(player.setCurrentTime(t)),
      togglePlay: () => player.getPaused().then((paused) => quiet(paused ? player.play() : player.pause()), () => {}),
      seekBy: (s) => player.getCurrentTime().then((t) => quiet(player.setCurrentTime(Math.max(0, t + s))), () => {}),
      jumpTo: (f) => player.getDuration().then((d) => quiet(player.setCurrentTime(f * d)), () => {}),
      setVolume: (v) => quiet(player.setVolume(v)),
      setMuted: (m) => quiet(player.setMuted?.(m)),
      setRate: (r) => quiet(player.setPlaybackRate(r)),
    };
    embeddedControls(holder);
    cleanup.push(() => player.destroy?.().catch?.(() => {}));
  }

  // The outside players draw their own controls inside their frames; ours
  // count as shown while the pointer is over the player.
  function embeddedControls(holder) {
    setControls(true);
    const enter = () => setControls(true);
    const leave = () => setControls(false);
    root.addEventListener("pointerenter", enter);
    root.addEventListener("pointerleave", leave);
    cleanup.push(() => {
      root.removeEventListener("pointerenter", enter);
      root.removeEventListener("pointerleave", leave);
    });
    void holder;
  }

  async function open(src) {
    let kind;
    try {
      kind = mediaKind(src);
    } catch {
      fail("The video address is not a valid web address.");
      return;
    }
    try {
      if (kind === null) kind = await probeContentType(src);
    } catch (err) {
      fail(`The video could not be reached: ${err.message}.`);
      return;
    }
    if (destroyed) return;
    const engines = { hls: playHls, dash: playDash, youtube: playYouTube, vimeo: playVimeo, video: playFile, audio: playFile };
    if (!engines[kind]) {
      fail("The address does not point to a video or audio file.");
      return;
    }
    try {
      await engines[kind](src);
    } catch (err) {
      fail(err?.message ? `The player could not start: ${err.message}.` : "The player could not start.");
    }
  }

  applySeek(props.seek);
  open(String(props.src || ""));

  return {
    update(next) {
      root.classList.toggle("mp-dark", !!next.dark);
      applySeek(next.seek);
      const nextRate = Number(next.rate) || 1;
      if (nextRate !== rate) {
        rate = nextRate;
        media?.setRate?.(rate);
      }
      if ((next.captions || null) !== captions || !!next.captionsOn !== captionsOn) {
        captions = next.captions || null;
        captionsOn = !!next.captionsOn;
        media?.captions?.(captions, captionsOn);
      }
      applyCommand(next.command);
    },
    destroy() {
      destroyed = true;
      for (const fn of cleanup.splice(0)) {
        try {
          fn();
        } catch (err) {
          console.error("media player cleanup failed", err);
        }
      }
      const video = root.querySelector("video");
      if (video) {
        video.pause();
        video.removeAttribute("src");
        video.load();
      }
      root.remove();
    },
  };
}

if (typeof window !== "undefined" && window.kestrova) {
  window.kestrova.defineIsland("media-player", createMediaPlayer);
}
