import { describe, expect, it, vi } from "vitest";
import { installNativeDouble } from "../../test/nativeDouble";
import { FakeDraftFile } from "../workspace/testing/fakeDraftStore";

describe("the workspace page model", () => {
  it("tells the bar each change of its mascot state and shrugs off a refusal", async () => {
    const native = installNativeDouble({ window: "workspace" });
    native.reply("report_avatar_state", null);
    native.fail("report_avatar_state", { code: "NATIVE_STATE", message: "kaputt" });
    vi.resetModules();
    const { WorkspacePageModel } = await import("./pageModel");
    const model = new WorkspacePageModel({ store: new FakeDraftFile().storeFor("workspace") });
    model.showNotice("ok");
    model.setDragging(true);
    model.setDragging(true);
    await vi.waitFor(() =>
      expect(native.callsOf("report_avatar_state").map((call) => call.args)).toEqual([
        { state: "success" },
        { state: "receivingContext" },
      ]),
    );
  });
});
