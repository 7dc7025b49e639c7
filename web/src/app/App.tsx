import type { WindowRole } from "../boot/windowRole";
import { useLanguage } from "../i18n/useLanguage";
import { WorkspacePage } from "../views/WorkspacePage";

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
  return <WorkspacePage />;
}
