import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import type { Bootstrap } from "./bootstrap";
import { ConnectionPanel } from "./ConnectionPanel";

setLanguage("en");

const EMPTY = { apiUrl: "", supabaseUrl: "", supabaseAnonKey: "" };
const piece = (value: unknown) => btoa(JSON.stringify(value)).replace(/=+$/, "");
const ANON = `${piece({ alg: "HS256" })}.${piece({ role: "anon" })}.c2ln`;

const limits = {
  fileBytes: 1,
  requestBytes: 1,
  contexts: 1,
  contextCharacters: 1,
  outputTokens: 1,
  timeoutMs: 1,
};

describe("ConnectionPanel", () => {
  it("shows what the endpoint offers and takes over its connection", async () => {
    const found: Bootstrap = {
      apiUrl: "https://api.tavro.app",
      config: { version: 1, auth: false, ai: false, research: false, limits, login: null },
    };
    const onSave = vi.fn(async () => undefined);
    render(<ConnectionPanel settings={EMPTY} onSave={onSave} readConfig={async () => found} />);
    fireEvent.change(screen.getByLabelText("API address"), {
      target: { value: "https://api.tavro.app" },
    });
    fireEvent.click(screen.getByText("Check endpoint"));
    await screen.findByText("Sign-in isn't set up at this endpoint yet.");
    expect(screen.getByText("Cloud AI isn't set up at this endpoint yet.")).toBeTruthy();
    fireEvent.click(screen.getByText("Use this connection"));
    await screen.findByText("Connection saved. Sign in to your Tavro account to use cloud AI.");
    expect(onSave).toHaveBeenCalledWith({
      apiUrl: "https://api.tavro.app",
      supabaseUrl: "",
      supabaseAnonKey: "",
    });
  });

  it("drops a check's result when the address is edited meanwhile", async () => {
    let answer: (value: Bootstrap) => void = () => {};
    render(
      <ConnectionPanel
        settings={EMPTY}
        onSave={vi.fn()}
        readConfig={() => new Promise((resolve) => (answer = resolve))}
      />,
    );
    const field = screen.getByLabelText("API address");
    fireEvent.change(field, { target: { value: "https://api.tavro.app" } });
    fireEvent.click(screen.getByText("Check endpoint"));
    expect(screen.getByText("Checking connection …")).toBeTruthy();
    fireEvent.change(field, { target: { value: "https://other.tavro.app" } });
    answer({
      apiUrl: "https://api.tavro.app",
      config: { version: 1, auth: false, ai: false, research: false, limits, login: null },
    });
    await waitFor(() => expect(screen.queryByText("Use this connection")).toBeNull());
  });

  it.each([
    ["https://login.tavro.app", `${ANON}=`, "Only use a public publishable/anon key."],
    ["https://login.tavro.app", "", "Enter the Supabase project URL and the public key together."],
    ["", ANON, "Enter the Supabase project URL and the public key together."],
    ["https://login.tavro.app/auth", ANON, /^Verwende eine öffentliche HTTPS-Projektadresse/],
  ])("refuses a manual setup of %s with key %s", async (login, key, message) => {
    const onSave = vi.fn();
    render(<ConnectionPanel settings={EMPTY} onSave={onSave} />);
    fireEvent.change(screen.getByLabelText("Sign-in service address"), {
      target: { value: login },
    });
    fireEvent.change(screen.getByLabelText("Public key"), { target: { value: key } });
    fireEvent.click(screen.getByText("Save"));
    expect((await screen.findByRole("alert")).textContent).toMatch(message);
    expect(onSave).not.toHaveBeenCalled();
  });

  it("saves a manual setup with the addresses reduced to origins", async () => {
    const onSave = vi.fn(async () => undefined);
    render(<ConnectionPanel settings={EMPTY} onSave={onSave} />);
    fireEvent.change(screen.getByLabelText("API address"), {
      target: { value: " https://API.tavro.app/ " },
    });
    fireEvent.change(screen.getByLabelText("Sign-in service address"), {
      target: { value: "https://login.tavro.app/" },
    });
    fireEvent.change(screen.getByLabelText("Public key"), { target: { value: ` ${ANON} ` } });
    fireEvent.click(screen.getByText("Save"));
    await waitFor(() =>
      expect(onSave).toHaveBeenCalledWith({
        apiUrl: "https://api.tavro.app",
        supabaseUrl: "https://login.tavro.app",
        supabaseAnonKey: ANON,
      }),
    );
  });
});
