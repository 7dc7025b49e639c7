// Texts of the cloud connection, sign-in, documents and account panels.
import type { LocalizedText } from "../i18n/language";

export const CLOUD_TEXTS = {
  timeout: {
    de: "Der Endpunkt hat die Verbindung nicht rechtzeitig bestätigt.",
    en: "The endpoint didn't confirm the connection in time.",
  },
  redirected: {
    de: "Der Endpunkt darf die Konfigurationsanfrage nicht weiterleiten.",
    en: "The endpoint must not redirect the configuration request.",
  },
  statusStart: {
    de: "Der Endpunkt konnte nicht verbunden werden (",
    en: "Couldn't connect to the endpoint (",
  },
  statusEnd: {
    de: "). Deine bisherige Verbindung bleibt erhalten.",
    en: "). Your current connection stays as it is.",
  },
  notConfig: {
    de: "Der Endpunkt hat keine öffentliche Tavro-Konfiguration geliefert.",
    en: "The endpoint didn't return a public Tavro configuration.",
  },
  sizeMissing: {
    de: "Die Endpunkt-Konfiguration fehlt oder überschreitet die erlaubte Größe.",
    en: "The endpoint configuration is missing or larger than allowed.",
  },
  sizeExceeded: {
    de: "Die Endpunkt-Konfiguration überschreitet die erlaubte Größe.",
    en: "The endpoint configuration is larger than allowed.",
  },
  notJson: {
    de: "Der Endpunkt hat keine gültige öffentliche Tavro-Konfiguration geliefert.",
    en: "The endpoint didn't return a valid public Tavro configuration.",
  },
  invalidConfig: {
    de: "Der Endpunkt hat keine gültige öffentliche Tavro-Konfiguration geliefert. Prüfe die Server-Einrichtung; private Schlüssel werden nicht übernommen.",
    en: "The endpoint didn't return a valid public Tavro configuration. Check the server setup – private keys are never accepted.",
  },
  configHttp: { de: "Cloud-Konfiguration: HTTP ", en: "Cloud configuration: HTTP " },
  configInvalid: {
    de: "Die Cloud-Konfiguration ist ungültig.",
    en: "The cloud configuration is invalid.",
  },
  // Connection panel
  connection: { de: "Cloud-Verbindung", en: "Cloud connection" },
  apiAddress: { de: "API-Adresse", en: "API address" },
  loginAddress: { de: "Anmeldedienst-Adresse", en: "Sign-in service address" },
  publicKey: { de: "Öffentlicher Key", en: "Public key" },
  checkEndpoint: { de: "Endpunkt prüfen", en: "Check endpoint" },
  checking: { de: "Verbindung wird geprüft …", en: "Checking connection …" },
  checkFailed: {
    de: "Der Endpunkt konnte nicht verbunden werden.",
    en: "Tavro couldn't connect to the endpoint.",
  },
  signInAt: { de: "Anmeldung: ", en: "Sign-in: " },
  noSignIn: {
    de: "Die Anmeldung ist an diesem Endpunkt noch nicht eingerichtet.",
    en: "Sign-in isn't set up at this endpoint yet.",
  },
  aiAvailable: { de: "Cloud-KI ist verfügbar.", en: "Cloud AI is available." },
  noAi: {
    de: "Cloud-KI ist am Endpunkt noch nicht eingerichtet.",
    en: "Cloud AI isn't set up at this endpoint yet.",
  },
  research: { de: " Recherche ist verfügbar.", en: " Research is available." },
  useConnection: { de: "Verbindung übernehmen", en: "Use this connection" },
  manualSetup: { de: "Erweiterte manuelle Einrichtung", en: "Advanced manual setup" },
  saveManual: { de: "Speichern", en: "Save" },
  keyNotPublic: {
    de: "Verwende ausschließlich einen öffentlichen Publishable-/Anon-Key.",
    en: "Only use a public publishable/anon key.",
  },
  keyAndAddress: {
    de: "Supabase-Projektadresse und öffentlicher Key müssen gemeinsam angegeben werden.",
    en: "Enter the Supabase project URL and the public key together.",
  },
  removeConnection: { de: "Cloud-Verbindung entfernen", en: "Remove cloud connection" },
  connectionSaved: {
    de: "Verbindung gespeichert. Melde dich für Cloud-KI auf deinem Tavro-Konto an.",
    en: "Connection saved. Sign in to your Tavro account to use cloud AI.",
  },
  connectionNotSaved: {
    de: "Die Verbindung konnte nicht gespeichert werden.",
    en: "The connection couldn't be saved.",
  },
  // Sign-in
  account: { de: "Tavro-Konto", en: "Tavro account" },
  email: { de: "E-Mail-Adresse", en: "Email address" },
  code: { de: "Code aus der E-Mail", en: "Code from the email" },
  sendCode: { de: "Code senden", en: "Send code" },
  signIn: { de: "Anmelden", en: "Sign in" },
  signOut: { de: "Abmelden", en: "Sign out" },
  busy: { de: "Einen Moment …", en: "One moment …" },
  codeSent: {
    de: "Code ist unterwegs – schau in deine E-Mails.",
    en: "The code is on its way – check your email.",
  },
  signedIn: { de: "Angemeldet.", en: "Signed in." },
  signedInAs: { de: "Angemeldet als ", en: "Signed in as " },
  signedOut: { de: "Abgemeldet.", en: "Signed out." },
  restoring: { de: "Anmeldung wird geprüft …", en: "Checking the sign-in …" },
  restoreIssue: {
    de: "Anmeldung konnte nicht geprüft werden.",
    en: "The sign-in couldn't be checked.",
  },
  checkAgain: { de: "Verbindung erneut prüfen", en: "Check the connection again" },
  signInAgain: { de: "Erneut anmelden", en: "Sign in again" },
  needsConnection: {
    de: "Richte zuerst eine Cloud-Verbindung mit Anmeldung ein.",
    en: "Set up a cloud connection with sign-in first.",
  },
  keyNotAllowed: {
    de: "Verwende einen öffentlichen Supabase-Key. Service-Role- und Secret-Keys gehören ausschließlich auf den Server.",
    en: "Use a public Supabase key. Service-role and secret keys belong on the server only.",
  },
  unreadable: {
    de: "Die gespeicherte Sitzung ist unlesbar. Bitte erneut anmelden.",
    en: "Your saved session can't be read. Please sign in again.",
  },
  invalidSession: {
    de: "Deine Sitzung ist nicht mehr gültig. Bitte erneut anmelden.",
    en: "Your session is no longer valid. Please sign in again.",
  },
  unverified: {
    de: "Deine Sitzung konnte gerade nicht geprüft werden. Die gespeicherten Zugangsdaten bleiben geschützt. Bitte Verbindung prüfen und erneut versuchen.",
    en: "Your session couldn't be verified just now. Your saved credentials stay protected. Please check your connection and try again.",
  },
  // Documents
  documents: { de: "Cloud-Dokumente", en: "Cloud documents" },
  processing: { de: "Cloud-Daten werden verarbeitet …", en: "Processing cloud data …" },
  listFailed: {
    de: "Die Dokumentliste konnte nicht geladen werden.",
    en: "The document list couldn't be loaded.",
  },
  noVersions: {
    de: "Noch keine Dokumentversion gespeichert.",
    en: "No document versions saved yet.",
  },
  refresh: { de: "Liste aktualisieren", en: "Refresh list" },
  blocks: { de: " Inhaltsblöcke · ", en: " content blocks · " },
  references: { de: " Quellenangaben", en: " source references" },
  cloudVersion: { de: " · Cloud-Version ", en: " · Cloud version " },
  newCopy: { de: " · Neue Cloud-Kopie", en: " · New cloud copy" },
  saveVersion: { de: "Diese Dokumentversion speichern", en: "Save this version" },
  savedStart: { de: "Cloud-Version ", en: "Cloud version " },
  savedEnd: { de: " gespeichert.", en: " saved." },
  openLocally: { de: "Lokal öffnen", en: "Open locally" },
  openedCopy: {
    de: "Cloud-Version als eigene lokale Kopie geöffnet.",
    en: "Opened the cloud version as a separate local copy.",
  },
  actionFailed: { de: "Cloud-Aktion fehlgeschlagen.", en: "That cloud action didn't work." },
  localUntouched: {
    de: " Dein lokales Dokument bleibt unverändert; eine abweichende Cloud-Version kannst du zum Vergleich als zusätzliche Kopie öffnen.",
    en: " Your local document is unchanged; you can open a conflicting cloud version as an extra copy to compare.",
  },
  inconsistentVersion: {
    de: "Die Cloud-Dokumentversion ist inkonsistent.",
    en: "The cloud document version is inconsistent.",
  },
  inconsistentSave: {
    de: "Die Cloud-Speicherbestätigung ist inkonsistent.",
    en: "The cloud save confirmation is inconsistent.",
  },
  accessFailedStart: { de: "Cloud-Zugriff fehlgeschlagen (", en: "Cloud access failed (" },
  accountFailedStart: { de: "Konto-Anfrage fehlgeschlagen (", en: "Account request failed (" },
  statusClose: { de: ").", en: ")." },
  invalidReply: {
    de: "Die Cloud-Antwort ist ungültig.",
    en: "The cloud reply is invalid.",
  },
  codeInvalid: {
    de: "Der Code stimmt nicht oder ist abgelaufen. Fordere einen neuen an.",
    en: "The code is wrong or has expired. Ask for a new one.",
  },
  tooManyAttempts: {
    de: "Zu viele Versuche. Warte einen Moment und versuche es dann erneut.",
    en: "Too many attempts. Wait a moment, then try again.",
  },
  emailInvalid: {
    de: "Diese E-Mail-Adresse wird nicht angenommen. Prüfe sie bitte.",
    en: "This email address isn't accepted. Please check it.",
  },
  loginUnreachable: {
    de: "Der Anmeldedienst ist gerade nicht erreichbar. Prüfe deine Verbindung.",
    en: "The sign-in service can't be reached right now. Check your connection.",
  },
  signInFailed: {
    de: "Die Anmeldung hat nicht geklappt. Versuche es erneut.",
    en: "Signing in didn't work. Please try again.",
  },
  cloudSync: { de: "Cloud-Dokumente synchronisieren", en: "Sync cloud documents" },
  cloudSyncDetail: {
    de: "Ergebnisse in deinem Cloud-Konto sichern und von dort öffnen",
    en: "Keep results in your cloud account and open them from there",
  },
  // Account
  quota: { de: "Dein Monatskontingent", en: "Your monthly quota" },
  quotaLoading: { de: "Lade dein Kontingent …", en: "Loading your quota …" },
  quotaRetry: { de: "Erneut versuchen", en: "Try again" },
  quotaFailed: { de: "Kontingent nicht verfügbar.", en: "Your quota isn't available right now." },
  exportContent: { de: "Cloud-Inhalte exportieren", en: "Export cloud content" },
  exportName: { de: "tavro-cloud-datenexport.json", en: "tavro-cloud-data-export.json" },
  exportSaved: { de: "Cloud-Datenexport gespeichert.", en: "Cloud data export saved." },
  deleteContent: { de: "Cloud-Inhalte löschen", en: "Delete cloud content" },
  deleteConfirm: {
    de: "Alle Cloud-Inhalte deines Kontos löschen? Gelöscht werden die in der Cloud gespeicherten Dokumentversionen und Aufgabeninhalte. Dein Konto, dein Kontingent und alles Lokale auf diesem Gerät bleiben erhalten.",
    en: "Delete all cloud content of your account? This deletes the document versions and task content stored in the cloud. Your account, your quota and everything local on this device stay.",
  },
  deleted: { de: "Cloud-Inhalte gelöscht.", en: "Cloud content deleted." },
  accountBusy: { de: "Konto-Aktion wird verarbeitet …", en: "Processing account action …" },
  accountFailed: { de: "Konto-Aktion fehlgeschlagen.", en: "That account action didn't work." },
  // Retention
  retention: { de: "Aufbewahrung", en: "Retention" },
  keepLocal: { de: "Lokale Inhalte aufbewahren", en: "Keep local content" },
  keepCloud: { de: "Cloud-Inhalte aufbewahren", en: "Keep cloud content" },
  untilDeleted: { de: "Bis ich sie selbst lösche", en: "Until I delete it" },
  days: { de: " Tage", en: " days" },
  shortenConfirm: {
    de: "Die kürzere Aufbewahrung löscht ältere Inhalte. Fortfahren?",
    en: "The shorter retention deletes older content. Continue?",
  },
  localRetentionFailed: {
    de: "Die lokale Aufbewahrung konnte nicht gespeichert werden.",
    en: "Local retention couldn't be saved.",
  },
  cloudRetentionNeeds: {
    de: "Die Cloud-Aufbewahrung braucht eine eingerichtete Cloud-Verbindung und eine Anmeldung.",
    en: "Cloud retention needs a set-up cloud connection and a sign-in.",
  },
  retentionUnavailable: {
    de: "Die Cloud-Aufbewahrung ist derzeit nicht verfügbar. Deine bisherige Regel bleibt erhalten.",
    en: "Cloud retention isn't available right now. Your current rule stays in place.",
  },
  retentionUnreachable: {
    de: "Die Cloud-Aufbewahrung ist nicht erreichbar.",
    en: "Tavro can't reach the cloud retention setting.",
  },
  reloadRule: { de: "Cloud-Regel erneut laden", en: "Reload cloud rule" },
  saveRetention: { de: "Cloud-Aufbewahrung speichern", en: "Save cloud retention" },
  retentionSaved: {
    de: "Cloud-Aufbewahrung gespeichert. Die automatische Bereinigung erfolgt im eingerichteten Cloud-Dienst.",
    en: "Cloud retention saved. The automatic cleanup runs in your connected cloud service.",
  },
  retentionNotSaved: {
    de: "Die Cloud-Aufbewahrung konnte nicht gespeichert werden.",
    en: "Cloud retention couldn't be saved.",
  },
} as const satisfies Record<string, LocalizedText>;
