// The page hands picture work to the picture worker and ends it in every case; where no worker
// can do it, the same work runs on the page with the same sizes and messages.
import { afterEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import { isUnreadablePicture } from "./errors";
import {
  canvasToPng,
  prepareForRecognition,
  preparePicture,
  setPictureWorkerFactory,
  type PictureReply,
} from "./picture";
import { runPictureJob, type PictureJob } from "./pictureWork";
import { tiltedLinesRgba } from "../testing/tiltedLines";

/** A PNG header declaring the given size: enough for the checks that run before decoding. */
function png(width: number, height: number, length = 33): Uint8Array {
  const bytes = new Uint8Array(length);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(bytes.buffer).setUint32(16, width);
  new DataView(bytes.buffer).setUint32(20, height);
  return bytes;
}

type Answer = PictureReply | "crash" | "never";

/** A picture worker that answers each job as told, after a turn as a real one would. */
class FakeWorker {
  onmessage: ((event: { data: PictureReply }) => void) | null = null;
  onerror: ((event: { preventDefault(): void }) => void) | null = null;
  posted: { job: PictureJob; transfer: Transferable[] }[] = [];
  terminated = false;

  constructor(private readonly answer: Answer) {}

  postMessage(job: PictureJob, transfer: Transferable[]) {
    this.posted.push({ job, transfer });
    setTimeout(() => {
      if (this.answer === "crash") this.onerror?.({ preventDefault: () => undefined });
      else if (this.answer !== "never") this.onmessage?.({ data: this.answer });
    });
  }

  terminate() {
    this.terminated = true;
  }
}

function startsWorker(answer: Answer): FakeWorker {
  const worker = new FakeWorker(answer);
  setPictureWorkerFactory(() => worker as unknown as Worker);
  return worker;
}

/** A canvas where the page or the worker draws: records what was drawn and encoded. */
class FakeCanvas {
  static made: FakeCanvas[] = [];
  static context: "ok" | "none" = "ok";
  static encoded: "ok" | "fails" = "ok";
  /** What a read-back gives: white, or a page of lines turned by this angle. */
  static tilt: number | undefined;
  /** The share of light the left half of a read-back gets (a shadow across it). */
  static shade = 1;
  drawn: unknown[][] = [];
  turned: unknown[][] = [];
  filled: unknown[] = [];
  put: ImageData[] = [];
  options: unknown;
  type: string | undefined;

  constructor(
    public width: number,
    public height: number,
  ) {
    FakeCanvas.made.push(this);
  }

  getContext(_kind: string, options: unknown) {
    this.options = options;
    if (FakeCanvas.context === "none") return null;
    const context: Record<string, unknown> = {
      fillRect: (...args: unknown[]) => this.filled.push(context.fillStyle, ...args),
      drawImage: (...args: unknown[]) => this.drawn.push(args),
      getImageData: (_x: number, _y: number, width: number, height: number) => {
        const data =
          FakeCanvas.tilt === undefined
            ? new Uint8ClampedArray(width * height * 4).fill(255)
            : tiltedLinesRgba({ width, height, degrees: FakeCanvas.tilt });
        for (let offset = 0; offset < data.length; offset += 4) {
          if ((offset / 4) % width < width / 2) {
            for (const channel of [0, 1, 2]) data[offset + channel]! *= FakeCanvas.shade;
          }
        }
        return { data };
      },
      putImageData: (pixels: ImageData) => this.put.push(pixels),
      translate: (...args: unknown[]) => this.turned.push(["translate", ...args]),
      scale: (...args: unknown[]) => this.turned.push(["scale", ...args]),
      rotate: (...args: unknown[]) => this.turned.push(["rotate", ...args]),
    };
    return context;
  }

  convertToBlob(options: { type: string }) {
    this.type = options.type;
    if (FakeCanvas.encoded === "fails") return Promise.reject(new Error("no memory"));
    return Promise.resolve(new Blob([new Uint8Array([1, 2, 3])], { type: options.type }));
  }
}

/** Decoding as the browser does it, for a picture of the given size. */
function decodesAs(width: number, height: number) {
  const bitmap = { width, height, close: vi.fn() };
  vi.stubGlobal(
    "createImageBitmap",
    vi.fn(() => Promise.resolve(bitmap)),
  );
  vi.stubGlobal("OffscreenCanvas", FakeCanvas);
  return bitmap;
}

afterEach(() => {
  setPictureWorkerFactory(null);
  FakeCanvas.made = [];
  FakeCanvas.context = "ok";
  FakeCanvas.encoded = "ok";
  FakeCanvas.tilt = undefined;
  FakeCanvas.shade = 1;
});

describe("picture work in the picture worker", () => {
  it("sends a picture for recognition as its own copy and ends the worker with the answer", async () => {
    const worker = startsWorker({
      ok: true,
      image: new Uint8Array([9]),
      width: 2309,
      height: 1732,
    });
    const bytes = png(4000, 3000);
    const prepared = await prepareForRecognition(bytes);
    expect(prepared).toEqual({ image: new Uint8Array([9]), width: 2309, height: 1732 });
    const [{ job, transfer }] = worker.posted as [{ job: PictureJob; transfer: Transferable[] }];
    expect(job.job).toBe("recognize");
    if (job.job !== "recognize") return;
    expect(job.bytes).toEqual(bytes);
    expect(job.bytes.buffer).not.toBe(bytes.buffer);
    expect(transfer).toEqual([job.bytes.buffer]);
    expect(worker.terminated).toBe(true);
  });

  it("refuses an unreadable picture without a second try on the page", async () => {
    const decode = vi.fn();
    vi.stubGlobal("createImageBitmap", decode);
    for (const run of [
      () => prepareForRecognition(png(4000, 3000)),
      () => preparePicture(png(4000, 3000, 2_000_000)),
    ]) {
      const worker = startsWorker({ ok: false, unreadable: true });
      const refused = await run().catch((error: unknown) => error);
      expect(isUnreadablePicture(refused)).toBe(true);
      expect(worker.terminated).toBe(true);
    }
    // A header that declares too large a picture never reaches a worker.
    const worker = startsWorker({ ok: false, unreadable: true });
    await expect(prepareForRecognition(png(30_000, 30_000))).rejects.toThrow(
      "Invalid or oversized OCR image.",
    );
    expect(worker.posted).toEqual([]);
    expect(decode).not.toHaveBeenCalled();
  });

  it("ends the worker at once when the recognition is cancelled", async () => {
    setLanguage("en");
    const worker = startsWorker("never");
    const controller = new AbortController();
    const pending = prepareForRecognition(png(4000, 3000), controller.signal);
    await vi.waitFor(() => expect(worker.posted).toHaveLength(1));
    controller.abort();
    await expect(pending).rejects.toMatchObject({
      name: "AbortError",
      message: "Local text recognition was canceled.",
    });
    expect(worker.terminated).toBe(true);
  });

  it.each<[string, Answer]>([
    ["crashes", "crash"],
    ["fails otherwise", { ok: false, unreadable: false }],
  ])("prepares the picture on the page when the worker %s", async (_, answer) => {
    const bitmap = decodesAs(4000, 3000);
    const worker = startsWorker(answer);
    const prepared = await prepareForRecognition(png(4000, 3000));
    expect(worker.terminated).toBe(true);
    expect(prepared).toMatchObject({ width: 2309, height: 1732 });
    // The small copy the tilt is measured on, and the picture itself.
    expect(FakeCanvas.made).toHaveLength(2);
    expect(bitmap.close).toHaveBeenCalled();
  });

  it("hands a rendered page to the worker as a bitmap and encodes it on the page without one", async () => {
    const bitmap = decodesAs(1190, 1684);
    const toBlob = vi.fn((done: (blob: Blob | null) => void, _type: string) =>
      done(new Blob([new Uint8Array([7])])),
    );
    const canvas = { width: 1190, height: 1684, toBlob } as unknown as HTMLCanvasElement;

    const worker = startsWorker({
      ok: true,
      image: new Uint8Array([5]),
      width: 1190,
      height: 1684,
    });
    expect(await canvasToPng(canvas)).toEqual(new Uint8Array([5]));
    expect(worker.posted[0]).toEqual({ job: { job: "png", bitmap }, transfer: [bitmap] });
    expect(worker.terminated).toBe(true);
    expect(toBlob).not.toHaveBeenCalled();

    startsWorker("crash");
    expect(await canvasToPng(canvas)).toEqual(new Uint8Array([7]));
    setPictureWorkerFactory(null);
    expect(await canvasToPng(canvas)).toEqual(new Uint8Array([7]));
    expect(toBlob).toHaveBeenCalledTimes(2);
    expect(toBlob.mock.calls[0]![1]).toBe("image/png");
  });
});

describe("the picture work itself", () => {
  it("draws a picture for recognition on opaque white within 4,000,000 pixels, as PNG", async () => {
    const bitmap = decodesAs(4000, 3000);
    const prepared = await runPictureJob({ job: "recognize", bytes: png(4000, 3000) });
    expect(prepared).toMatchObject({ image: new Uint8Array([1, 2, 3]), width: 2309, height: 1732 });
    // The picture's text-like marks go with it (none on white), to tell afterwards how much of
    // it was read; and what was drawn: the whole picture, as it came.
    expect(prepared).toMatchObject({ ink: { boxes: [] }, view: "whole", enlarged: 1 });
    expect(prepared.processed).toBe(false);
    // A small copy to measure the tilt on, read back; then the picture itself.
    const [copy, canvas] = FakeCanvas.made as [FakeCanvas, FakeCanvas];
    expect(copy.drawn).toEqual([[bitmap, 0, 0, 1000, 750]]);
    expect(copy.options).toEqual({ alpha: false, willReadFrequently: true });
    expect(canvas.options).toEqual({ alpha: false, willReadFrequently: true });
    expect(canvas.filled).toEqual(["#ffffff", 0, 0, 2309, 1732]);
    expect(canvas.drawn).toEqual([[bitmap, 0, 0, 2309, 1732]]);
    expect(canvas.turned).toEqual([]);
    expect(canvas.type).toBe("image/png");
    // The canvases and the decoded picture are given back at once.
    expect([copy.width, copy.height, canvas.width, canvas.height]).toEqual([0, 0, 0, 0]);
    expect(bitmap.close).toHaveBeenCalled();
  });

  it("turns a photo held askew level, in a frame that cuts nothing off", async () => {
    const bitmap = decodesAs(1600, 1200);
    FakeCanvas.tilt = 8;
    const prepared = await runPictureJob({ job: "recognize", bytes: png(1600, 1200) });
    const [, canvas] = FakeCanvas.made as [FakeCanvas, FakeCanvas];
    // 1600 × 1200 turned by 8° needs about 1752 × 1411 pixels: within the limits, not scaled.
    const { width, height } = prepared as { width: number; height: number };
    expect(Math.abs(width - 1752) + Math.abs(height - 1411)).toBeLessThanOrEqual(4);
    expect(canvas.filled).toEqual(["#ffffff", 0, 0, width, height]);
    const [translate, scale, rotate] = canvas.turned as [number[], number[], [string, number]];
    expect(translate).toEqual(["translate", width / 2, height / 2]);
    expect(scale).toEqual(["scale", 1, 1]);
    expect(rotate[1]).toBeCloseTo((-8 * Math.PI) / 180, 2);
    expect(canvas.drawn).toEqual([[bitmap, -800, -600, 1600, 1200]]);
    expect(bitmap.close).toHaveBeenCalled();

    // A turned frame beyond 4,000,000 pixels is scaled down into them.
    FakeCanvas.made = [];
    decodesAs(2309, 1732);
    FakeCanvas.tilt = -12;
    const large = await runPictureJob({ job: "recognize", bytes: png(2309, 1732) });
    expect(large.width! * large.height!).toBeLessThanOrEqual(4_000_000);
    expect(large.width).toBeLessThanOrEqual(2400);
  });

  it("turns a photo over when asked, level or held askew", async () => {
    const bitmap = decodesAs(1600, 1200);
    const level = await runPictureJob({
      job: "recognize",
      bytes: png(1600, 1200),
      upsideDown: true,
    });
    expect(level).toMatchObject({ width: 1600, height: 1200 });
    const [, canvas] = FakeCanvas.made as [FakeCanvas, FakeCanvas];
    expect(canvas.turned).toEqual([
      ["translate", 800, 600],
      ["scale", 1, 1],
      ["rotate", Math.PI],
    ]);
    expect(canvas.drawn).toEqual([[bitmap, -800, -600, 1600, 1200]]);

    FakeCanvas.made = [];
    FakeCanvas.tilt = 8;
    await runPictureJob({ job: "recognize", bytes: png(1600, 1200), upsideDown: true });
    const [, askew] = FakeCanvas.made as [FakeCanvas, FakeCanvas];
    const rotate = askew.turned[2] as [string, number];
    expect(rotate[1]).toBeCloseTo(((180 - 8) * Math.PI) / 180, 2);
  });

  it("evens out the light of a photo with a shadow across it, and of no other", async () => {
    decodesAs(1600, 1200);
    FakeCanvas.tilt = 0;
    FakeCanvas.shade = 0.3;
    await runPictureJob({ job: "recognize", bytes: png(1600, 1200) });
    const [, shaded] = FakeCanvas.made as [FakeCanvas, FakeCanvas];
    expect(shaded.options).toEqual({ alpha: false, willReadFrequently: true });
    const [evened] = shaded.put as [ImageData];
    // The paper in the shadow (left) as white as in the light (right), on the bottom row.
    const bottom = (1200 - 1) * 1600 * 4;
    expect(Math.abs(evened.data[bottom + 40]! - evened.data[bottom + 1500 * 4]!)).toBeLessThan(20);

    FakeCanvas.made = [];
    FakeCanvas.shade = 1;
    await runPictureJob({ job: "recognize", bytes: png(1600, 1200) });
    const [, even] = FakeCanvas.made as [FakeCanvas, FakeCanvas];
    expect(even.put).toEqual([]);
  });

  it("copies a rendered page pixel for pixel and closes its bitmap", async () => {
    const bitmap = { width: 1190, height: 1684, close: vi.fn() } as unknown as ImageBitmap;
    vi.stubGlobal("OffscreenCanvas", FakeCanvas);
    const page = await runPictureJob({ job: "png", bitmap });
    expect(page).toMatchObject({ width: 1190, height: 1684 });
    expect(FakeCanvas.made[0]!.drawn).toEqual([[bitmap, 0, 0, 1190, 1684]]);
    expect(bitmap.close).toHaveBeenCalled();
  });

  it.each([
    ["no drawing context", "none", "ok", "Die lokale Texterkennung ist nicht verfügbar."],
    ["an encoding that fails", "ok", "fails", "Das Bild konnte nicht vorbereitet werden."],
  ] as const)(
    "names %s on the page in the student's language",
    async (_, context, encoded, text) => {
      setLanguage("de");
      decodesAs(800, 600);
      FakeCanvas.context = context;
      FakeCanvas.encoded = encoded;
      await expect(prepareForRecognition(png(800, 600))).rejects.toThrow(text);
    },
  );

  it("stores a large picture as a smaller JPEG and keeps one the encoder cannot make", async () => {
    decodesAs(4000, 3000);
    const large = png(4000, 3000, 2_000_000);
    const stored = await runPictureJob({ job: "store", bytes: large });
    expect(stored.image).toEqual(new Uint8Array([1, 2, 3]));
    expect(FakeCanvas.made[0]).toMatchObject({ type: "image/jpeg" });
    FakeCanvas.encoded = "fails";
    expect(await preparePicture(large)).toBe(large);
  });
});
