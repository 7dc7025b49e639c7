import { render, screen } from "@testing-library/react";
import { useRef } from "react";
import { describe, expect, it } from "vitest";
import { setLanguage } from "../i18n/language";
import { Toast, useModalDialog } from "./Toast";

function Dialog({ name }: { name: string }) {
  const dialog = useRef<HTMLDialogElement>(null);
  useModalDialog(dialog);
  return <dialog ref={dialog} aria-label={name} />;
}

function Page({ dialogs, notice }: { dialogs: string[]; notice: string }) {
  return (
    <main>
      {dialogs.map((name) => (
        <Dialog key={name} name={name} />
      ))}
      <Toast error="" notice={notice} onDismiss={() => {}} />
    </main>
  );
}

describe("Toast", () => {
  it("sits outside the page, and inside the modal dialog opened last while one is open", () => {
    setLanguage("de");
    const view = render(<Page dialogs={[]} notice="Gespeichert." />);
    const host = () => screen.getByRole("status").parentElement;
    expect(host()).toBe(document.body);

    view.rerender(<Page dialogs={["Quelle"]} notice="Gespeichert." />);
    expect(host()).toBe(screen.getByRole("dialog", { name: "Quelle" }));
    expect((screen.getByRole("dialog", { name: "Quelle" }) as HTMLDialogElement).open).toBe(true);

    view.rerender(<Page dialogs={["Quelle", "Konflikt"]} notice="Kopiert." />);
    expect(host()).toBe(screen.getByRole("dialog", { name: "Konflikt" }));
    expect(screen.getAllByRole("status")).toHaveLength(1);

    view.rerender(<Page dialogs={["Quelle"]} notice="Kopiert." />);
    expect(host()).toBe(screen.getByRole("dialog", { name: "Quelle" }));
    view.rerender(<Page dialogs={[]} notice="Kopiert." />);
    expect(host()).toBe(document.body);

    view.rerender(<Page dialogs={[]} notice="" />);
    expect(screen.queryByRole("status")).toBeNull();
  });
});
