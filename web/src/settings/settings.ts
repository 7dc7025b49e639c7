// The student's settings: one record inside the stored workspace. Defaults fill every key a
// stored record lacks, so a workspace written by an older version still loads.
export type Theme = "system" | "light" | "dark";
export type RetentionDays = 0 | 7 | 30 | 90;
export type Memory = { id: string; text: string; createdAt: string };

export type Settings = {
  theme: Theme;
  reducedMotion: boolean;
  energySaver: boolean;
  alwaysOnTop: boolean;
  cloudSync: boolean;
  apiUrl: string;
  supabaseUrl: string;
  supabaseAnonKey: string;
  shortcut: string;
  textScale: number;
  localRetentionDays: RetentionDays;
  language: "system" | "de" | "en";
  aiProvider: string;
  aiModel: string;
  aiEffort: string;
  aboutMe: string;
  memories: Memory[];
  learn: boolean;
  onboarded: boolean;
};

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  theme: "system",
  reducedMotion: false,
  energySaver: false,
  alwaysOnTop: true,
  cloudSync: false,
  apiUrl: "",
  supabaseUrl: "",
  supabaseAnonKey: "",
  shortcut: "CommandOrControl+Shift+D",
  textScale: 1,
  localRetentionDays: 0,
  language: "system",
  aiProvider: "",
  aiModel: "",
  aiEffort: "high",
  aboutMe: "",
  memories: [],
  learn: true,
  onboarded: false,
});

export const RETENTION_CHOICES: readonly RetentionDays[] = [0, 7, 30, 90];

export function isRetentionDays(value: unknown): value is RetentionDays {
  return RETENTION_CHOICES.includes(value as RetentionDays);
}

export function defaultSettings(): Settings {
  return { ...DEFAULT_SETTINGS, memories: [] };
}
