import { act, render, screen } from "@testing-library/react";
import type { ComponentType } from "react";
import { describe, expect, it, vi } from "vitest";
import { ErrorView } from "../boot/ErrorView";
import { ViewOnDemand, useViewOnDemand } from "./viewOnDemand";

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function Window({ page }: { page: ViewOnDemand }) {
  return useViewOnDemand(page, {}) ?? <p>nothing yet</p>;
}

describe("a view's code loaded on demand", () => {
  it("is loaded once and shown as soon as it has come, without a fallback in between", async () => {
    const code = deferred<ComponentType>();
    const load = vi.fn(() => code.promise);
    const page = new ViewOnDemand(load);
    const first = render(<Window page={page} />);
    const second = render(<Window page={page} />);
    expect(screen.getAllByText("nothing yet")).toHaveLength(2);
    await act(async () => code.resolve(() => <p>the page</p>));
    expect(screen.getAllByText("the page")).toHaveLength(2);
    expect(load).toHaveBeenCalledTimes(1);
    // Once loaded, a new window shows it in its first render.
    first.unmount();
    second.unmount();
    render(<Window page={page} />);
    expect(screen.getByText("the page")).toBeDefined();
  });

  it("gets the props of each render once loaded", async () => {
    const code = deferred<ComponentType<{ word: string }>>();
    const view = new ViewOnDemand<{ word: string }>(() => code.promise);
    function Holder({ word }: { word: string }) {
      return useViewOnDemand(view, { word }) ?? <p>nothing yet</p>;
    }
    const { rerender } = render(<Holder word="first" />);
    await act(async () => code.resolve(({ word }) => <p>{word}</p>));
    expect(screen.getByText("first")).toBeDefined();
    rerender(<Holder word="second" />);
    expect(screen.getByText("second")).toBeDefined();
  });

  it("that fails to load reaches the error view", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const code = deferred<ComponentType>();
    const page = new ViewOnDemand(() => code.promise);
    render(
      <ErrorView onReload={() => undefined}>
        <Window page={page} />
      </ErrorView>,
    );
    await act(async () => code.reject(new Error("chunk missing")));
    expect(screen.getByRole("alert").textContent).toContain("chunk missing");
  });
});
