import { act, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useStickyScroll } from "./stickyScroll";

// A scroll box of 500 pixels around 2,000 pixels of content, laid out by hand for jsdom.
function Conversation({ change }: { change: string }) {
  const end = useRef<HTMLDivElement>(null);
  useStickyScroll(end, "conversation", change);
  return (
    <div data-testid="box" style={{ overflowY: "auto" }}>
      <p>{change}</p>
      <div ref={end} />
    </div>
  );
}

let scrolls: number;
beforeEach(() => {
  scrolls = 0;
  Element.prototype.scrollIntoView = vi.fn(() => {
    scrolls += 1;
  });
});
afterEach(() => {
  delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
});

function layOut(box: HTMLElement) {
  Object.defineProperty(box, "scrollHeight", { configurable: true, value: 2_000 });
  Object.defineProperty(box, "clientHeight", { configurable: true, value: 500 });
}

function scrollTo(box: HTMLElement, top: number) {
  box.scrollTop = top;
  act(() => box.dispatchEvent(new Event("scroll")));
}

describe("sticking to the end of the conversation", () => {
  it("stops following when the student scrolls up, and follows again near the end", () => {
    const view = render(<Conversation change="1" />);
    const box = view.getByTestId("box");
    layOut(box);
    expect(scrolls).toBe(1);
    scrollTo(box, 1_500);

    scrollTo(box, 1_300);
    view.rerender(<Conversation change="2" />);
    expect(scrolls).toBe(1);

    scrollTo(box, 1_370);
    view.rerender(<Conversation change="3" />);
    expect(scrolls).toBe(2);
  });

  it("keeps following when only the content grew below a sticking view", () => {
    const view = render(<Conversation change="1" />);
    const box = view.getByTestId("box");
    layOut(box);
    scrollTo(box, 1_500);
    Object.defineProperty(box, "scrollHeight", { configurable: true, value: 2_600 });
    scrollTo(box, 1_550);
    view.rerender(<Conversation change="2" />);
    expect(scrolls).toBe(2);
  });
});
