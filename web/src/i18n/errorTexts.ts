// Sentences for the failure codes of the native side and the cloud service. The native side
// sends a German sentence with every code; the page keeps its own German and English text per
// code and shows the native sentence only for codes it does not know.
import { localized, type LocalizedText } from "./language";

// "{S}" stands for the service's name, "{W}" for "bei <name>" / "with <name>"; both have a
// generic form when the caller names no service.
const SERVICE_FALLBACK: LocalizedText = { de: "Der KI-Dienst", en: "The AI service" };
const WITH_SERVICE_FALLBACK: LocalizedText = { de: "beim KI-Dienst", en: "with the AI service" };

const START_REFUSED: LocalizedText = {
  de: "Die Aufgabe konnte nicht gestartet werden. Prüfe Anmeldung, Konfiguration und Kontingent.",
  en: "The task couldn't be started. Check your sign-in, configuration and quota.",
};
const SIGN_IN_AGAIN: LocalizedText = { de: "Melde dich erneut an.", en: "Please sign in again." };
const UPDATE_FAILED: LocalizedText = {
  de: "Die Update-Aktion konnte nicht abgeschlossen werden. Prüfe die Verbindung und versuche es erneut.",
  en: "The update action couldn't be completed. Check the connection and try again.",
};

export const errorCodeTexts = {
  // The assistant and its providers.
  AI_NOT_CONFIGURED: {
    de: "Tavros KI ist noch nicht verbunden. Verbinde sie in den Einstellungen.",
    en: "Tavro's AI isn't connected yet. Connect it in the settings.",
  },
  AI_KEY_INVALID: {
    de: "Das sieht nicht wie ein gültiger Schlüssel aus. Kopiere ihn noch einmal vollständig.",
    en: "That doesn't look like a valid key. Copy it again completely.",
  },
  AI_KEY_NOT_NEEDED: {
    de: "{S} läuft auf deinem Computer und braucht keinen Schlüssel.",
    en: "{S} runs on your computer and needs no key.",
  },
  AI_KEY_REJECTED: {
    de: "{S} hat den Schlüssel abgelehnt. Prüfe ihn in den Einstellungen.",
    en: "{S} rejected the key. Check it in the settings.",
  },
  AI_CREDITS: {
    de: "Das Guthaben {W} ist aufgebraucht. Lade es auf oder wähle einen anderen Dienst.",
    en: "Your credit {W} is used up. Top it up or choose another service.",
  },
  AI_RATE_LIMITED: {
    de: "Das Limit {W} ist gerade erreicht. Warte kurz und versuch es noch einmal.",
    en: "You've hit the rate limit {W}. Wait a moment and try again.",
  },
  AI_MODEL_UNAVAILABLE: {
    de: "Dieses Modell gibt es {W} nicht. Wähle in den Einstellungen ein anderes.",
    en: "{S} doesn't offer this model. Pick another one in the settings.",
  },
  AI_OVERLOADED: {
    de: "{S} ist gerade überlastet. Versuch es gleich noch einmal.",
    en: "{S} is overloaded right now. Try again in a moment.",
  },
  AI_TIMEOUT: {
    de: "Die KI hat zu lange nicht geantwortet. Deine Aufgabe bleibt erhalten – versuch es noch einmal.",
    en: "The AI didn't respond in time. Your task is kept – please try again.",
  },
  AI_OFFLINE: {
    de: "Tavro erreicht die KI gerade nicht. Prüfe deine Internetverbindung.",
    en: "Tavro can't reach the AI right now. Check your internet connection.",
  },
  AI_LOCAL_UNREACHABLE: {
    de: "{S} läuft gerade nicht auf diesem Computer. Starte es und versuch es noch einmal.",
    en: "{S} isn't running on this computer. Start it and try again.",
  },
  AI_NETWORK: {
    de: "Die sichere Netzwerkverbindung ist nicht verfügbar.",
    en: "The secure network connection is unavailable.",
  },
  AI_REQUEST_INVALID: { de: "Die KI-Anfrage ist ungültig.", en: "The AI request is invalid." },
  AI_REQUEST_TOO_LARGE: {
    de: "Das ist für dieses Modell zu viel auf einmal. Wähle weniger Unterlagen aus oder ein Modell mit größerem Gedächtnis.",
    en: "That is too much at once for this model. Select fewer materials or a model with a larger context.",
  },
  AI_REJECTED: {
    de: "{S} hat die Anfrage nicht angenommen. Versuch es noch einmal oder wähle ein anderes Modell.",
    en: "{S} didn't accept the request. Try again or choose another model.",
  },
  AI_FILTERED: {
    de: "Die KI wollte diese Aufgabe nicht beantworten. Formuliere sie anders.",
    en: "The AI declined to answer this. Try phrasing it differently.",
  },
  AI_INTERRUPTED: {
    de: "Die Verbindung zur KI wurde unterbrochen. Versuch es noch einmal.",
    en: "The connection to the AI was interrupted. Please try again.",
  },
  AI_TOO_LARGE: { de: "Die Antwort der KI war zu lang.", en: "The AI's answer was too long." },
  AI_INVALID_RESPONSE: {
    de: "Die KI hat eine ungültige Antwort geliefert. Versuch es noch einmal.",
    en: "The AI sent an invalid answer. Please try again.",
  },
  AI_EMPTY: {
    de: "Die KI hat keine Antwort geliefert. Versuch es noch einmal.",
    en: "The AI returned no answer. Please try again.",
  },
  AI_FAILED: {
    de: "Die KI konnte die Aufgabe nicht abschließen. Versuch es noch einmal.",
    en: "The AI couldn't finish the task. Please try again.",
  },
  AI_CANCELLED: { de: "Abgebrochen.", en: "Canceled." },
  TASK_RUNNING: {
    de: "Tavro arbeitet schon an einer Aufgabe. Warte kurz oder brich sie ab.",
    en: "Tavro is already working on a task. Wait a moment or cancel it.",
  },
  TAVRO_UNAVAILABLE: {
    de: "Tavro KI ist gerade nicht verfügbar. Versuch es später noch einmal. Bleibt das Problem bestehen, wende dich an den Support.",
    en: "Tavro AI is currently unavailable. Please try again later. If the problem persists, contact support.",
  },

  // Application core.
  KEYCHAIN_UNAVAILABLE: {
    de: "Der geschützte Schlüsselspeicher des Systems ist nicht verfügbar. Inhalte werden nicht unverschlüsselt gespeichert.",
    en: "The system's protected keychain is unavailable. Content is never stored unencrypted.",
  },
  NATIVE_STATE: {
    de: "Der native Zustand ist gerade nicht verfügbar.",
    en: "The native state is unavailable right now.",
  },
  NATIVE_BUSY: {
    de: "Dieses Fenster wartet noch auf zu viele Antworten. Warte kurz und versuche es erneut.",
    en: "This window is still waiting for too many answers. Wait a moment and try again.",
  },
  FILE_IO: {
    de: "Die Datei konnte nicht sicher gelesen oder gespeichert werden. Prüfe Zugriffsrechte und freien Speicher.",
    en: "The file couldn't be read or saved safely. Check permissions and free disk space.",
  },
  BROWSER_OPEN: {
    de: "Der Systembrowser konnte nicht geöffnet werden.",
    en: "The system browser couldn't be opened.",
  },
  HTTPS_REQUIRED: {
    de: "Konfiguriere eine öffentliche HTTPS-Adresse ohne Zugangsdaten, Query oder Fragment.",
    en: "Configure a public HTTPS address without credentials, query or fragment.",
  },
  CONFIG_INVALID: {
    de: "Der öffentliche Supabase-Schlüssel ist ungültig.",
    en: "The public Supabase key is invalid.",
  },
  PUBLIC_KEY_REQUIRED: {
    de: "Verwende ausschließlich einen öffentlichen Supabase-Publishable- oder Anon-Schlüssel.",
    en: "Use only a public Supabase publishable or anon key.",
  },
  SHORTCUT_INVALID: { de: "Der Shortcut ist nicht gültig.", en: "The shortcut isn't valid." },
  SHORTCUT_UNAVAILABLE: {
    de: "Der Shortcut ist bereits belegt.",
    en: "The shortcut is already taken.",
  },
  SHORTCUT_STARTUP_UNAVAILABLE: {
    de: "Der Shortcut wird bereits verwendet. Wähle in den Einstellungen einen anderen.",
    en: "The shortcut is already in use. Choose another one in the settings.",
  },
  LOG_FOLDER_DENIED: {
    de: "Protokolle sind nur im Arbeitsbereich verfügbar.",
    en: "Logs are only available in the workspace.",
  },
  LOG_FOLDER_UNAVAILABLE: {
    de: "Der Protokollordner ist nicht verfügbar.",
    en: "The log folder is unavailable.",
  },
  LOG_FOLDER_OPEN_FAILED: {
    de: "Der Protokollordner konnte nicht geöffnet werden.",
    en: "The log folder couldn't be opened.",
  },
  AUTOSTART_FAILED: {
    de: "Der Autostart konnte nicht geändert werden.",
    en: "Launch at login couldn't be changed.",
  },
  AVATAR_STATE_DENIED: {
    de: "Diese Aktion ist nur im Arbeitsbereich verfügbar.",
    en: "This action is only available in the workspace.",
  },
  AVATAR_STATE_INVALID: {
    de: "Der Avatar-Status ist ungültig.",
    en: "The avatar state is invalid.",
  },
  AVATAR_STATE_FAILED: {
    de: "Der Avatar-Status konnte nicht übertragen werden.",
    en: "The avatar state couldn't be passed on.",
  },

  // Storage, files and the browser bridge.
  STORE_INVALID: {
    de: "Der gespeicherte Entwurf ist beschädigt oder hat ein unbekanntes Format.",
    en: "The saved draft is damaged or has an unknown format.",
  },
  STORE_AUTHENTICATION: {
    de: "Der Entwurf konnte nicht authentifiziert werden. Die Originaldatei bleibt erhalten.",
    en: "The draft couldn't be authenticated. The original file is kept.",
  },
  STORE_ENCRYPT: {
    de: "Der Entwurf konnte nicht verschlüsselt werden.",
    en: "The draft couldn't be encrypted.",
  },
  STORE_SIZE: { de: "Der gespeicherte Entwurf ist zu groß.", en: "The saved draft is too large." },
  STORE_NOT_FILE: {
    de: "An der Stelle der gespeicherten Datei liegt ein Ordner oder etwas anderes als eine Datei.",
    en: "Where the stored file belongs there is a folder or something else that is not a file.",
  },
  WORKSPACE_KEY_MISSING: {
    de: "Der Schlüssel deines gespeicherten Arbeitsbereichs fehlt im System-Schlüsselspeicher. Ohne ihn lässt sich die gespeicherte Datei nicht öffnen; sie bleibt erhalten.",
    en: "The key of your stored workspace is missing from the system's keychain. Without it the stored file can't be opened; it is kept.",
  },
  STORE_DATA_INVALID: {
    de: "Der gespeicherte Entwurf enthält ungültige Daten.",
    en: "The saved draft contains invalid data.",
  },
  WORKSPACE_INVALID: {
    de: "Der Entwurf ist ungültig oder überschreitet 64 MB.",
    en: "The draft is invalid or exceeds 64 MB.",
  },
  WORKSPACE_CONFLICT: {
    de: "Der Entwurf wurde in einem anderen Tavro-Fenster geändert. Lade den aktuellen Stand, bevor du erneut speicherst.",
    en: "The draft was changed in another Tavro window. Load the current version before saving again.",
  },
  WORKSPACE_CHANGED_OUTSIDE: {
    de: "Die gespeicherte Datei des Arbeitsbereichs wurde außerhalb von Tavro geändert. Lade den aktuellen Stand, bevor du erneut speicherst.",
    en: "Your workspace's stored file was changed outside Tavro. Load the current version before saving again.",
  },
  SESSION_INVALID: { de: "Die Sitzungsdaten sind ungültig.", en: "The session data is invalid." },
  SESSION_ORIGIN_MISMATCH: {
    de: "Die Sitzung gehört nicht zur aktuell konfigurierten Supabase-Adresse.",
    en: "The session doesn't belong to the currently configured Supabase address.",
  },
  BROWSER_CAPTURE_INVALID: {
    de: "Der Browser-Kontext ist ungültig oder zu groß.",
    en: "The browser content is invalid or too large.",
  },
  BRIDGE_BIND: {
    de: "Die lokale Browser-Verbindung konnte nicht geöffnet werden.",
    en: "The local browser connection couldn't be opened.",
  },
  FILE_COUNT: {
    de: "Wähle höchstens 12 Dateien gleichzeitig.",
    en: "Choose at most 12 files at a time.",
  },
  DROP_FILE_COUNT: { de: "Ziehe 1 bis 12 Dateien auf Tavro.", en: "Drop 1 to 12 files on Tavro." },
  FILE_GRANT_REQUIRED: {
    de: "Diese Datei wurde nicht vom Betriebssystem an Tavro übergeben. Verwende die Dateiauswahl.",
    en: "This file wasn't handed to Tavro by the operating system. Use the file picker.",
  },
  FILE_SIZE: {
    de: "Die Datei muss zwischen 1 Byte und 25 MB groß sein.",
    en: "The file must be between 1 byte and 25 MB.",
  },
  UNSUPPORTED_FILE: {
    de: "Unterstützt werden echte PDF-, DOCX-, XLSX-, CSV-, Markdown-, UTF-8-Text- und Bilddateien (PNG, JPEG, WebP).",
    en: "Supported are genuine PDF, DOCX, XLSX, CSV, Markdown, UTF-8 text and image files (PNG, JPEG, WebP).",
  },
  SOURCE_ORIGIN_INVALID: {
    de: "Die importierte Originalversion kann nicht sicher geprüft werden. Importiere die Originaldatei erneut.",
    en: "The imported original version can't be verified safely. Import the original file again.",
  },
  SOURCE_CONFLICT: {
    de: "Die Originaldatei stimmt nicht mehr mit der importierten Version überein oder kann nicht gelesen werden. Sie bleibt unverändert. Speichere das Ergebnis als neue Kopie oder importiere die aktuelle Originaldatei erneut.",
    en: "The original file no longer matches the imported version or can't be read. It stays unchanged. Save the result as a new copy or import the current original file again.",
  },
  EXPORT_NAME: { de: "Der Dateiname ist nicht gültig.", en: "The file name isn't valid." },
  EXPORT_FORMAT: {
    de: "Dieses Exportformat wird nicht unterstützt.",
    en: "This export format isn't supported.",
  },
  EXPORT_SIZE: {
    de: "Die Exportdatei muss zwischen 1 Byte und 64 MiB groß sein.",
    en: "The export file must be between 1 byte and 64 MiB.",
  },

  // Cloud service, sign-in and updates.
  SERVICE_DENIED: {
    de: "Dieser Dienst ist nicht freigegeben.",
    en: "This service isn't permitted.",
  },
  NOT_CONFIGURED: {
    de: "Der Cloud-Dienst ist noch nicht eingerichtet.",
    en: "The cloud service isn't set up yet.",
  },
  PATH_DENIED: {
    de: "Dieser Cloud-Pfad ist nicht freigegeben.",
    en: "This cloud path isn't permitted.",
  },
  ROUTE_DENIED: {
    de: "Diese Cloud-Aktion ist nicht freigegeben.",
    en: "This cloud action isn't permitted.",
  },
  NATIVE_ORIGIN_MISMATCH: {
    de: "Die Cloud-Adresse wurde in einem anderen Fenster geändert. Lade die aktuelle Konfiguration vor dieser Anfrage.",
    en: "The cloud address was changed in another window. Load the current configuration before this request.",
  },
  REQUEST_SIZE: { de: "Die Anfrage überschreitet 2 MB.", en: "The request exceeds 2 MB." },
  METHOD_DENIED: { de: "Ungültige Cloud-Aktion.", en: "Invalid cloud action." },
  HEADER_DENIED: {
    de: "Ein Anfrage-Header ist nicht freigegeben.",
    en: "A request header isn't permitted.",
  },
  NETWORK_SETUP: {
    de: "Die sichere Netzwerkverbindung ist nicht verfügbar.",
    en: "The secure network connection is unavailable.",
  },
  NETWORK_ERROR: {
    de: "Die sichere Cloud-Verbindung ist unterbrochen oder hat das Zeitlimit erreicht.",
    en: "The secure cloud connection was interrupted or timed out.",
  },
  ACCOUNT_EXPORT_SIZE: {
    de: "Der Account-Export überschreitet 10.000.000 Bytes.",
    en: "The account export exceeds 10,000,000 bytes.",
  },
  RESPONSE_SIZE: {
    de: "Die Cloud-Antwort überschreitet 4 MiB.",
    en: "The cloud response exceeds 4 MiB.",
  },
  RESPONSE_FORMAT: {
    de: "Die Cloud-Antwort enthält ungültigen Text.",
    en: "The cloud response contains invalid text.",
  },
  BOOTSTRAP_DENIED: {
    de: "Die Cloud-Einrichtung ist nur im Arbeitsbereich verfügbar.",
    en: "Cloud setup is only available in the workspace.",
  },
  BOOTSTRAP_ORIGIN_REQUIRED: {
    de: "Gib die öffentliche Cloud-Adresse ohne zusätzlichen Pfad ein.",
    en: "Enter the public cloud address without an additional path.",
  },
  BOOTSTRAP_REDIRECT: {
    de: "Die Cloud-Adresse darf die Einrichtung nicht an einen anderen Ort umleiten.",
    en: "The cloud address must not redirect the setup elsewhere.",
  },
  BOOTSTRAP_CONTENT_TYPE: {
    de: "Die Cloud-Einrichtung erwartet eine JSON-Antwort.",
    en: "The cloud setup expects a JSON response.",
  },
  BOOTSTRAP_SIZE: {
    de: "Die Cloud-Einrichtung überschreitet 32 KiB.",
    en: "The cloud setup exceeds 32 KiB.",
  },
  BOOTSTRAP_TEXT_INVALID: {
    de: "Die Cloud-Einrichtung enthält ungültigen Text.",
    en: "The cloud setup contains invalid text.",
  },
  BOOTSTRAP_JSON_INVALID: {
    de: "Die Cloud-Einrichtung enthält ungültiges JSON.",
    en: "The cloud setup contains invalid JSON.",
  },
  AUTH_REQUIRED: { de: "Melde dich für Cloud-KI an.", en: "Sign in to use cloud AI." },
  SESSION_UNREADABLE: SIGN_IN_AGAIN,
  SESSION_TOKEN_INVALID: SIGN_IN_AGAIN,
  UPDATE_DENIED: {
    de: "Updates sind nur im Tavro-Arbeitsbereich verfügbar.",
    en: "Updates are only available in the Tavro workspace.",
  },
  UPDATE_CONFIG_INVALID: {
    de: "Die Update-Konfiguration ist unvollständig oder nicht sicher. Verwende eine offizielle Tavro-Version.",
    en: "The update configuration is incomplete or unsafe. Use an official Tavro version.",
  },
  UPDATE_NOT_CONFIGURED: {
    de: "Für diese Tavro-Version ist noch kein signierter Update-Dienst konfiguriert.",
    en: "No signed update service is configured for this Tavro version yet.",
  },
  UPDATE_BUSY: {
    de: "Eine Update-Aktion läuft bereits.",
    en: "An update action is already running.",
  },
  UPDATE_CHECK_TIMEOUT: {
    de: "Die Update-Prüfung hat zu lange gedauert. Versuche es erneut.",
    en: "The update check took too long. Try again.",
  },
  UPDATE_CHECK_FAILED: UPDATE_FAILED,
  UPDATE_SOURCE_DENIED: {
    de: "Die Update-Datei stammt nicht vom konfigurierten Tavro-Release-Dienst.",
    en: "The update file doesn't come from the configured Tavro release service.",
  },
  UPDATE_SIGNATURE_MISSING: {
    de: "Dem Update fehlt eine gültige Signatur.",
    en: "The update lacks a valid signature.",
  },
  UPDATE_NOT_CHECKED: { de: "Prüfe zuerst auf Updates.", en: "Check for updates first." },
  UPDATE_STALE: {
    de: "Prüfe erneut auf Updates, bevor du die Installation startest.",
    en: "Check for updates again before you start the installation.",
  },
  UPDATE_SIZE: {
    de: "Die Update-Datei überschreitet die erlaubte Größe.",
    en: "The update file exceeds the permitted size.",
  },
  UPDATE_DOWNLOAD_TIMEOUT: {
    de: "Der Update-Download hat zu lange gedauert. Versuche es erneut.",
    en: "The update download took too long. Try again.",
  },
  UPDATE_DOWNLOAD_FAILED: UPDATE_FAILED,
  UPDATE_SIZE_INVALID: {
    de: "Die Update-Datei hat keine gültige Größe.",
    en: "The update file has no valid size.",
  },
  UPDATE_INSTALL_FAILED: UPDATE_FAILED,
  UPDATE_SIGNATURE_INVALID: {
    de: "Die Signatur oder signierte Version des Updates ist ungültig. Tavro wurde nicht ersetzt.",
    en: "The update's signature or signed version is invalid. Tavro was not replaced.",
  },

  // Cloud tasks.
  TASK_INVALID: {
    de: "Die Aufgabe enthält ungültige Daten.",
    en: "The task contains invalid data.",
  },
  TASK_LIMIT: {
    de: "Die Aufgabe überschreitet den zulässigen Kontextumfang.",
    en: "The task exceeds the permitted context size.",
  },
  TASK_REQUEST_ID_INVALID: { de: "Ungültige Aufgaben-ID.", en: "Invalid task ID." },
  TASK_SERVER_ID_INVALID: {
    de: "Die Server-Aufgaben-ID ist ungültig.",
    en: "The server task ID is invalid.",
  },
  TASK_ID_MISMATCH: {
    de: "Die Server-Aufgaben-ID stimmt nicht mit dieser Anfrage überein.",
    en: "The server task ID doesn't match this request.",
  },
  TASK_CURSOR_INVALID: {
    de: "Der Wiederaufnahme-Punkt ist ungültig.",
    en: "The resume point is invalid.",
  },
  TASK_SEQUENCE_INVALID: {
    de: "Die Ereignisnummer ist ungültig.",
    en: "The event number is invalid.",
  },
  CANCEL_LOCAL_ONLY: {
    de: "Die lokale Anfrage ist abgebrochen; vor dem ersten Server-Ereignis ist kein Server-Abbruch bestätigt.",
    en: "The local request was canceled; before the first server event, the server cannot confirm a cancellation.",
  },
  CANCEL_NOT_CONFIRMED: {
    de: "Die lokale Aufgabe wurde abgebrochen; der Server hat den Abbruch noch nicht bestätigt.",
    en: "The local task was canceled; the server hasn't confirmed the cancellation yet.",
  },
  ABORTED: { de: "Aufgabe abgebrochen.", en: "Task canceled." },
  API_ERROR: START_REFUSED,
  AUTH_REJECTED: START_REFUSED,
  LIMIT_REACHED: START_REFUSED,
  STREAM_MISSING: {
    de: "Der Dienst hat keinen Aufgaben-Stream geliefert.",
    en: "The service didn't provide a task stream.",
  },
  STREAM_SIZE: {
    de: "Der Aufgaben-Stream überschreitet das Größenlimit.",
    en: "The task stream exceeds the size limit.",
  },
  STREAM_TEXT_INVALID: {
    de: "Ungültiger Text im Aufgaben-Stream.",
    en: "Invalid text in the task stream.",
  },
  STREAM_FORMAT: { de: "Ungültiges Aufgabenereignis.", en: "Invalid task event." },
  STREAM_EVENT: { de: "Unbekanntes Aufgabenereignis.", en: "Unknown task event." },
  STREAM_INCOMPLETE: {
    de: "Die Verbindung endete vor Abschluss. Der bisherige Text bleibt erhalten.",
    en: "The connection ended before completion. The text so far is kept.",
  },

  // Bar, windows and capture.
  WIDGET_REGION_INVALID: {
    de: "Der Interaktionsbereich des Widgets ist ungültig.",
    en: "The widget's interaction area is invalid.",
  },
  WIDGET_REGION_FAILED: {
    de: "Der native Interaktionsbereich konnte nicht aktualisiert werden.",
    en: "The native interaction area couldn't be updated.",
  },
  SOURCE_INVALID: { de: "Diese Quelle ist nicht gültig.", en: "This source isn't valid." },
  PANEL_INVALID: {
    de: "Dieser Arbeitsbereich ist nicht freigegeben.",
    en: "This workspace area isn't available.",
  },
  WINDOW_ACTION: {
    de: "Das Fenster konnte nicht geöffnet oder positioniert werden.",
    en: "The window couldn't be opened or positioned.",
  },
  WINDOW_DROP_EXPIRED: {
    de: "Der Fenster-Drop ist abgelaufen. Ziehe das Fenster erneut zu Tavro oder nutze die Fensteraufnahme.",
    en: "The window drop has expired. Drag the window onto Tavro again or use window capture.",
  },
  CAPTURE_FAILED: {
    de: "Dieses Fenster kann nicht aufgenommen werden. Es ist möglicherweise geschützt, minimiert oder die Freigabe fehlt. Füge eine Datei oder Text hinzu.",
    en: "This window can't be captured. It may be protected or minimized, or permission is missing. Add a file or text instead.",
  },
  CAPTURE_PERMISSION: {
    de: "Tavro kann gerade keine anderen Fenster lesen. Dafür braucht es einen X-Server: In einer reinen Wayland-Sitzung sieht Tavro keine anderen Fenster. Hält ein anderes Programm gerade den Mauszeiger, versuche es danach erneut.",
    en: "Tavro can't read other windows right now. It needs an X server: in a Wayland-only session Tavro can't see other windows. If another program is holding the pointer, try again once it lets go.",
  },

  // Browser native-messaging host (shown by the extension, kept here so every code has a text).
  APP_NOT_RUNNING: {
    de: "Öffne Tavro, bevor du Browser-Inhalte sendest.",
    en: "Open Tavro before you send browser content.",
  },
  EXTENSION_DENIED: {
    de: "Diese Erweiterung ist nicht für Tavro freigegeben.",
    en: "This extension isn't approved for Tavro.",
  },
} as const satisfies Record<string, LocalizedText>;

export type ErrorCode = keyof typeof errorCodeTexts;

const FALLBACK: LocalizedText = {
  de: "Die Aktion konnte nicht abgeschlossen werden.",
  en: "The action couldn't be completed.",
};

function hasOwnCode(code: string): code is ErrorCode {
  return Object.prototype.hasOwnProperty.call(errorCodeTexts, code);
}

function member(value: object, key: string): unknown {
  return (value as Record<string, unknown>)[key];
}

function fillService(template: string, service: string | undefined): string {
  const named = service !== undefined && service.trim() !== "" ? service : undefined;
  // One pass, so a service name that itself contains "{S}" or "{W}" is inserted literally.
  return template.replace(/\{([SW])\}/g, (_match, slot: string) => {
    if (slot === "S") return named ?? localized(SERVICE_FALLBACK);
    if (named === undefined) return localized(WITH_SERVICE_FALLBACK);
    return `${localized({ de: "bei", en: "with" })} ${named}`;
  });
}

/**
 * The sentence to show the student for a failure: the page's own text for a known code, else
 * a page error's message, else the sentence the native side sent, else a plain text, else a
 * generic sentence. `service` names the AI service for the texts that mention it.
 */
export function errorText(failure: unknown, service?: string): string {
  if (typeof failure === "object" && failure !== null) {
    const code = member(failure, "code");
    if (typeof code === "string" && hasOwnCode(code)) {
      return fillService(localized(errorCodeTexts[code]), service);
    }
  }
  if (failure instanceof Error) return failure.message;
  if (typeof failure === "object" && failure !== null) {
    const message = member(failure, "message");
    if (typeof message === "string" && message !== "") return message;
  }
  if (typeof failure === "string") return failure;
  return localized(FALLBACK);
}

// Failures the page tries again by itself: the reason without the advice to try again.
const RETRIED_REASONS: Partial<Record<keyof typeof errorCodeTexts, LocalizedText>> = {
  NATIVE_BUSY: {
    de: "Dieses Fenster wartet noch auf zu viele Antworten.",
    en: "This window is still waiting for too many answers.",
  },
};

/** The sentence for a failure the page is trying again by itself. */
export function retriedErrorText(failure: unknown): string {
  const code =
    typeof failure === "object" && failure !== null ? member(failure, "code") : undefined;
  const reason = typeof code === "string" && hasOwnCode(code) ? RETRIED_REASONS[code] : undefined;
  return reason === undefined ? errorText(failure) : localized(reason);
}
