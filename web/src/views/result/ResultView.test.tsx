import { render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { RunRecord } from "../../assistant/ask/askHandler";
import { setLanguage } from "../../i18n/language";
import { Live, loadedModel } from "../testing/pageHarness";
import { ResultView } from "./ResultView";

let stop = () => {};
afterEach(() => stop());

describe("ResultView's mascot", () => {
  it("shows the running tool's look", async () => {
    setLanguage("en");
    const loaded = await loadedModel();
    stop = loaded.stop;
    vi.spyOn(loaded.model.ask, "run", "get").mockReturnValue({
      mode: "document",
      status: "running",
      prompt: "Fasse zusammen",
      steps: [],
      text: "",
      activityTool: "search_sources",
    } as unknown as RunRecord);
    render(<Live model={loaded.model}>{() => <ResultView model={loaded.model} />}</Live>);
    const side = screen.getByRole("complementary");
    const mascot = within(side).getByRole("img");
    expect(mascot.dataset.avatarActivity).toBe("searching");
  });
});
