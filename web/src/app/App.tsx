import type { WindowRole } from "../boot/windowRole";
import { useLanguage } from "../i18n/useLanguage";
import { localized } from "../i18n/language";

/** The application view; each window gets the interface of its role. */
export function App({ role }: { role: WindowRole }) {
  useLanguage();
  if (role === "bar") {
    return (
      <div className="bar-view" data-testid="bar-view">
        Tavro
      </div>
    );
  }
  return (
    <main className="workspace-view" data-testid="workspace-view">
      <h1>Tavro</h1>
      <p>{localized({ de: "Arbeitsbereich", en: "Workspace" })}</p>
    </main>
  );
}
