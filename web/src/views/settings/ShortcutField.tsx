// The global shortcut, shown with the keyboard's key names and sent when the field is left.
import { useState } from "react";
import { changedAccelerator, displayAccelerator } from "../../settings/accelerator";
import { currentLanguage, localized } from "../../i18n/language";
import { useLanguage } from "../../i18n/useLanguage";
import { Row } from "./controls";
import { SETTINGS_TEXTS as T } from "./texts";

export function ShortcutField({
  shortcut,
  onChange,
}: {
  shortcut: string;
  /** Sends the new accelerator; rejects when the native side refused it. */
  onChange: (shortcut: string) => Promise<void>;
}) {
  const language = useLanguage();
  const shown = displayAccelerator(shortcut, language);
  const [text, setText] = useState(shown);
  // A new stored shortcut or language replaces what the field shows.
  const [shownBefore, setShownBefore] = useState(shown);
  if (shownBefore !== shown) {
    setShownBefore(shown);
    setText(shown);
  }

  const leave = () => {
    // The display form does not read back as the stored text ("Strg" is CommandOrControl even
    // for a stored "Control"), so only a real edit is sent.
    const next = changedAccelerator(text, shortcut, currentLanguage());
    if (next === undefined) {
      setText(shown);
      return;
    }
    onChange(next).catch(() => setText(displayAccelerator(shortcut, currentLanguage())));
  };

  return (
    <Row label={localized(T.shortcut)} detail={localized(T.shortcutDetail)}>
      <input
        className="settings-input settings-input--shortcut"
        aria-label={localized(T.shortcut)}
        value={text}
        spellCheck={false}
        onChange={(event) => setText(event.target.value)}
        onBlur={leave}
        onKeyDown={(event) => {
          if (event.key === "Enter") event.currentTarget.blur();
        }}
      />
    </Row>
  );
}
