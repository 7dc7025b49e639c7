// Shown while something is dragged over the workspace page.
import { localized } from "../i18n/language";
import { useLanguage } from "../i18n/useLanguage";
import { INTAKE_TEXTS } from "./messages";

export function DropOverlay({ visible }: { visible: boolean }) {
  useLanguage();
  if (!visible) return null;
  return (
    <div className="drop-overlay" role="status" data-avatar-state="receivingContext">
      <div
        className="drop-overlay__mascot"
        style={{ width: 160, height: 160 }}
        aria-hidden="true"
      />
      <p>{localized(INTAKE_TEXTS.dropHint)}</p>
    </div>
  );
}
