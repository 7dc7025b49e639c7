// Capturing another program's window in the real program: the workspace page asks for a
// capture, the crosshair picker takes a click on a solid red window of another program, and
// the page gets that window as a PNG with its size.
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";
import { inflateSync } from "node:zlib";

import { DesktopSession } from "./webdriver.mjs";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const xdotool = (...args) =>
  new Promise((resolve) =>
    execFile("xdotool", args, (error, stdout) => resolve(error ? "" : stdout)),
  );

// Width, height and the first pixel of every row of an 8-bit RGBA PNG.
function firstPixels(png) {
  assert.deepEqual(
    [...png.subarray(0, 8)],
    [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
  );
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8);
      assert.equal(body[9], 6);
    }
    if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4 + 1;
  const pixels = [];
  // The first pixel of a row is stored as it is under the filters None and Sub.
  for (let y = 0; y < height; y += 1) {
    assert.ok(raw[y * stride] <= 1, "row filter None or Sub");
    pixels.push([...raw.subarray(y * stride + 1, y * stride + 5)]);
  }
  return { width, height, pixels };
}

describe("window capture", () => {
  let app;
  let other;
  let redWindow;

  before(async () => {
    other = spawn(
      "xlogo",
      ["-bg", "red", "-fg", "red", "-geometry", "240x100+1030+910"],
      {
        stdio: "ignore",
      },
    );
    for (
      let i = 0;
      i < 50 && !(await xdotool("search", "--pid", String(other.pid)));
      i += 1
    ) {
      await sleep(100);
    }
    app = await DesktopSession.start();
    // Above our own windows, which open over the middle of the screen.
    redWindow = (await xdotool("search", "--pid", String(other.pid)))
      .trim()
      .split("\n")[0];
    await xdotool("windowraise", redWindow);
  });

  after(async () => {
    await app?.end();
    other?.kill();
  });

  test("a window picked with the crosshair comes back as a PNG", async () => {
    await app.useWindow("workspace");
    let answered = false;
    const answer = app
      .invoke("capture_window")
      .finally(() => (answered = true));
    // The click that picks must come once the picker holds the pointer; until then a click
    // only lands on the red window itself.
    while (!answered) {
      await sleep(700);
      if (answered) break;
      await xdotool("windowraise", redWindow);
      await xdotool("mousemove", "1150", "960", "click", "1");
    }
    const result = await answer;
    const { ok } = result;
    assert.ok(ok, `capture_window resolved: ${JSON.stringify(result)}`);
    assert.equal(ok.scope, "snapshot");
    assert.equal(ok.mime, "image/png");
    assert.equal(ok.width, 240);
    assert.equal(ok.height, 100);
    assert.match(ok.capturedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.ok(
      ["Window capture", "Fensteraufnahme"].includes(ok.name),
      "the default name",
    );
    const image = firstPixels(Buffer.from(ok.bytes, "base64"));
    assert.equal(image.width, 240);
    assert.equal(image.height, 100);
    assert.ok(
      image.pixels.every((p) => p.join() === "255,0,0,255"),
      "every row starts red",
    );
  });

  test("Escape cancels the picker and the page gets null", async () => {
    await app.useWindow("workspace");
    let answered = false;
    const answer = app
      .invoke("capture_window")
      .finally(() => (answered = true));
    while (!answered) {
      await sleep(700);
      if (!answered) await xdotool("key", "Escape");
    }
    assert.deepEqual(await answer, { ok: null });
  });
});
