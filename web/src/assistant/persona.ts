// What the student told Tavro about themselves, and the facts Tavro remembered.
export type Memory = { id: string; text: string; createdAt: string };

export type Persona = {
  aboutMe?: string;
  memories?: readonly Memory[];
  /** Whether Tavro may remember new facts; on unless switched off. */
  learn?: boolean;
};

export const MEMORY_LIMIT = 60;
export const ABOUT_ME_LIMIT = 1_500;

export function learningOn(persona: Persona | undefined): boolean {
  return persona?.learn !== false;
}
