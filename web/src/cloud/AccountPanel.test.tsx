import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { AccountPanel } from "./AccountPanel";

setLanguage("en");

const ACCESS = {
  settings: { apiUrl: "https://api.tavro.app", supabaseUrl: "https://login.tavro.app" },
  token: "token",
  userId: "user-1",
};

function service(deleteReply: unknown) {
  return vi.fn(async (url: string, init?: RequestInit) => {
    const body = url.endsWith("/v1/usage")
      ? {
          period: "2026-12",
          usage: { used_tokens: 12_500, reserved_tokens: 800 },
          limits: { monthly_tokens: 500_000, parallel_tasks: 1 },
        }
      : init?.method === "DELETE"
        ? deleteReply
        : {};
    return new Response(JSON.stringify(body), { headers: { "content-type": "application/json" } });
  });
}

describe("AccountPanel", () => {
  it("shows the quota and drops the bindings only after a confirmed deletion", async () => {
    vi.stubGlobal("fetch", service({ deleted: "cloud_content" }));
    const onDeleted = vi.fn();
    render(<AccountPanel access={ACCESS} onDeleted={onDeleted} confirm={() => true} />);
    expect((await screen.findByTestId("cloud-usage")).textContent).toBe(
      "12,500 of 500,000 tokens used · 800 reserved for running tasks. Up to 1 task at a time.",
    );
    fireEvent.click(screen.getByText("Delete cloud content"));
    await screen.findByText("Cloud content deleted.");
    expect(onDeleted).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a wrong reply", { deleted: "nothing" }, true],
    ["a declined confirmation", { deleted: "cloud_content" }, false],
  ])("keeps the bindings after %s", async (_name, reply, confirmed) => {
    const fetch = service(reply);
    vi.stubGlobal("fetch", fetch);
    const onDeleted = vi.fn();
    render(<AccountPanel access={ACCESS} onDeleted={onDeleted} confirm={() => confirmed} />);
    await screen.findByTestId("cloud-usage");
    fireEvent.click(screen.getByText("Delete cloud content"));
    if (confirmed) await screen.findByRole("alert");
    await waitFor(() => expect(fetch).toHaveBeenCalledTimes(confirmed ? 2 : 1));
    expect(onDeleted).not.toHaveBeenCalled();
  });

  it("says the quota is loading, and offers to ask again when it could not be read", async () => {
    let fail = true;
    const usage = service({});
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init?: RequestInit) =>
        fail ? new Response("{}", { status: 503 }) : usage(url, init),
      ),
    );
    render(<AccountPanel access={ACCESS} onDeleted={() => {}} confirm={() => true} />);
    expect(screen.getByTestId("cloud-usage-loading").textContent).toBe("Loading your quota …");
    const retry = await screen.findByRole("button", { name: "Try again" });
    expect(screen.queryByTestId("cloud-usage-loading")).toBeNull();
    fail = false;
    fireEvent.click(retry);
    expect(await screen.findByTestId("cloud-usage")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Try again" })).toBeNull();
  });
});
