import { Component, type ErrorInfo, type ReactNode } from "react";
import { localized } from "../i18n/language";

const DETAIL_LIMIT = 300;
const STACK_LINES = 4;

/** The error's message cut to 300 characters; empty for a thrown value that is not an error. */
export function errorDetail(error: unknown): string {
  if (!(error instanceof Error)) return "";
  // Cut by code points so a surrogate pair is never split in half.
  return Array.from(error.message).slice(0, DETAIL_LIMIT).join("");
}

function firstStackLines(componentStack: string | null | undefined): string {
  return (componentStack ?? "")
    .split("\n")
    .filter((line) => line.trim() !== "")
    .slice(0, STACK_LINES)
    .join("\n");
}

interface ErrorViewProps {
  children: ReactNode;
  /** Replaced in tests; reloads the page by default. */
  onReload?: () => void;
}

interface ErrorViewState {
  failed: boolean;
  detail: string;
}

/**
 * Last resort when rendering the application fails: the student's data lives in the native
 * store, so a reload is always safe and is the one way out offered here.
 */
export class ErrorView extends Component<ErrorViewProps, ErrorViewState> {
  override state: ErrorViewState = { failed: false, detail: "" };

  static getDerivedStateFromError(error: unknown): ErrorViewState {
    return { failed: true, detail: errorDetail(error) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    const name = error instanceof Error && error.name !== "" ? error.name : "unknown";
    console.error("Tavro view error", name, firstStackLines(info.componentStack));
  }

  private readonly reload = (): void => {
    if (this.props.onReload !== undefined) this.props.onReload();
    else window.location.reload();
  };

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <main role="alert" className="error-view">
        <h1>
          {localized({
            de: "Hoppla \u2013 da ist etwas schiefgelaufen.",
            en: "Oops \u2013 something went wrong.",
          })}
        </h1>
        <p>
          {localized({
            de: "Deine Dateien und Ergebnisse sind sicher gespeichert. Lade die Ansicht neu, um weiterzumachen.",
            en: "Your files and results are saved safely. Reload the view to continue.",
          })}
        </p>
        {this.state.detail !== "" && <pre>{this.state.detail}</pre>}
        <button type="button" className="button-primary" onClick={this.reload}>
          {localized({ de: "Neu laden", en: "Reload" })}
        </button>
      </main>
    );
  }
}
