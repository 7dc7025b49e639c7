import { describe, expect, it, vi } from "vitest";
import { installNativeDouble } from "../../test/nativeDouble";
import { FakeDraftFile } from "../workspace/testing/fakeDraftStore";

async function start(notchAnswer: unknown = null) {
  const native = installNativeDouble({ window: "bar" });
  native.reply("widget_notch", notchAnswer);
  native.reply("set_widget_hit_regions", { applied: true, platform: "linux" });
  vi.resetModules();
  const { BarPageModel } = await import("./barPageModel");
  const model = new BarPageModel({
    store: new FakeDraftFile().storeFor("bar"),
    engine: {
      importFile: async () => {
        throw new Error("unused");
      },
      preparePicture: async (bytes) => bytes,
      recognizeSourceText: async (sources) => [...sources],
      mergePdfs: async () => {
        throw new Error("unused");
      },
    },
  });
  const stop = model.start();
  await vi.waitFor(() => expect(native.callsOf("widget_notch")).toHaveLength(1));
  // The event subscriptions settle a moment later.
  await new Promise((resolve) => setTimeout(resolve, 10));
  return { native, model, stop };
}

describe("the bar page's native wiring", () => {
  it("turns the native events into the widget's inputs, checking each payload", async () => {
    const { native, model, stop } = await start();
    native.emit("tavro:bar-activated", true);
    native.emit("tavro:widget-hover", true);
    native.emit("tavro:widget-notch", { width: 30, height: 20 });
    expect(model.page).toMatchObject({ activationKey: 1, nativeHover: true, notch: undefined });
    native.emit("tavro:widget-notch", { width: 200, height: 32 });
    expect(model.page.notch).toEqual({ width: 200, height: 32 });

    native.emit("tavro:window-drag", true);
    native.emit("tavro:window-drag-point", { x: -5, y: 900 });
    expect(model.page).toMatchObject({ windowDrag: true, windowDragPoint: { x: 0, y: 400 } });
    native.emit("tavro:window-drag-point", { x: Number.NaN, y: 1 });
    expect(model.page.windowDragPoint).toEqual({ x: 0, y: 400 });
    native.emit("tavro:window-drag", false);
    expect(model.page).toMatchObject({ windowDrag: false, windowDragPoint: undefined });

    native.emit("tavro:window-offer", { token: "not-a-uuid" });
    expect(model.page.windowOffer).toBeUndefined();
    native.emit("tavro:window-offer", { token: "6F1C2D3E-4A5B-4C6D-8E7F-8091A2B3C4D5" });
    expect(model.page.windowOffer).toBe("6F1C2D3E-4A5B-4C6D-8E7F-8091A2B3C4D5");

    native.emit("tavro:avatar-state", { state: "dancing" });
    expect(model.page.avatar).toBe("idle");
    native.emit("tavro:avatar-state", { state: "thinking" });
    expect(model.page.avatar).toBe("thinking");
    stop();
  });

  it("wakes the page only when an event changes something", async () => {
    const { native, model, stop } = await start();
    native.emit("tavro:widget-hover", false);
    const heard = vi.fn();
    const unsubscribe = model.subscribe(heard);
    const version = model.getVersion();
    // The hover thread repeats an unchanged value about twice a second while the bar idles.
    for (let i = 0; i < 5; i += 1) native.emit("tavro:widget-hover", false);
    native.emit("tavro:avatar-state", { state: model.page.avatar });
    expect(heard).not.toHaveBeenCalled();
    expect(model.getVersion()).toBe(version);
    native.emit("tavro:widget-hover", true);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(model.page.nativeHover).toBe(true);
    native.emit("tavro:bar-activated", true);
    native.emit("tavro:bar-activated", true);
    expect(model.page.activationKey).toBe(2);
    expect(heard).toHaveBeenCalledTimes(3);
    unsubscribe();
    stop();
  });

  it("uses the widget_notch answer only when no notch event came first", async () => {
    const late = await start({ width: 180, height: 30 });
    await vi.waitFor(() => expect(late.model.page.notch).toEqual({ width: 180, height: 30 }));
    late.stop();
  });

  it("sends the hit regions through the reporter", async () => {
    const { native, model, stop } = await start();
    model.reportRegions([{ x: 52, y: 0, width: 216, height: 28 }], true);
    await vi.waitFor(() =>
      expect(native.callsOf("set_widget_hit_regions")[0]?.args).toEqual({
        regions: [{ x: 52, y: 0, width: 216, height: 28 }],
      }),
    );
    stop();
  });
});
