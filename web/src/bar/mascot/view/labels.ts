// The spoken names of the mascot views.
import { localized } from "../../../i18n/language";
import {
  activityShows,
  ACTIVITY_LOOKS,
  STATE_LOOKS,
  type AvatarActivity,
  type AvatarState,
} from "../vocabulary";

export function mascotName(state: AvatarState, activity: AvatarActivity | null): string {
  const shown = activityShows(state, activity) ? activity : null;
  const label = localized(STATE_LOOKS[state].label);
  return shown === null
    ? `Tavro: ${label}`
    : `Tavro: ${label} · ${localized(ACTIVITY_LOOKS[shown].label)}`;
}

export function stageName(state: AvatarState, activity: AvatarActivity | null): string {
  return `${mascotName(state, activity)}. ${localized({ de: "Klicken öffnet Tavro.", en: "Click to open Tavro." })}`;
}
