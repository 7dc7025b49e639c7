// The mascot: its vocabulary, its animator and its two views (the bar's stage and the
// workspace's small canvas).
export {
  ACTIVITY_LOOKS,
  AVATAR_ACTIVITIES,
  STATE_LOOKS,
  activityShows,
  isAvatarActivity,
  runActivity,
  toolActivity,
  type AvatarActivity,
  type AvatarState,
} from "./vocabulary";
export type { AnimatorInput, AnimatorOptions } from "./MascotAnimator";
export { frameScheduler, type FrameScheduler } from "./frameScheduler";
export { fallbackRegion, type Point, type Region } from "./stageGeometry";
export { MascotStage, type MascotStageProps, type StageRenderer } from "./view/MascotStage";
export { MascotCanvas, type MascotCanvasProps } from "./view/MascotCanvas";
export { useRoomPrefilteredAhead } from "./view/roomAhead";
export { STILL_PICTURE_URL } from "./view/StillPicture";
