// The 3-D drawing surface of a mascot view. Anything that goes wrong while drawing (no WebGL, a
// lost context, a shader that does not compile, a throw inside a frame) is reported once through
// onFailure, so the view can show the still picture instead.
import { Canvas, type RootState } from "@react-three/fiber";
import { Component, useLayoutEffect, useRef, type ReactNode } from "react";
import * as THREE from "three";
import { MascotScene, type MascotSceneProps } from "./MascotScene";
import { rendererName } from "./rendererKind";

export interface ThreeViewProps extends MascotSceneProps {
  camera: { fov: number; distance: number };
  onFailure: (reason: string) => void;
  onFirstFrame: () => void;
  /** The name of the renderer that draws this view, once known. */
  onRenderer?: (name: string) => void;
  /** Multisampling; fixed when the view is created. */
  antialias?: boolean;
  /** Device pixel ratio, or its range. */
  dpr?: number | [number, number];
}

class FailureBoundary extends Component<{
  onFailure: (reason: string) => void;
  children: ReactNode;
}> {
  override state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  override componentDidCatch(error: unknown) {
    this.props.onFailure(error instanceof Error ? error.message : String(error));
  }
  override render() {
    return this.state.failed ? null : this.props.children;
  }
}

export default function ThreeView(props: ThreeViewProps) {
  const {
    camera,
    onFailure,
    onFirstFrame,
    onFrame,
    onRenderer,
    antialias = true,
    dpr = [1, 2],
    ...scene
  } = props;
  const seen = useRef({ firstFrame: false, failed: false });
  // Taking the view down loses its context on purpose (the renderer is disposed): no failure.
  const alive = useRef(true);
  useLayoutEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const fail = (reason: string) => {
    if (seen.current.failed) return;
    seen.current.failed = true;
    onFailure(reason);
  };

  const created = (view: RootState) => {
    // The renderer and its context have just been made: the view's first cost, in the timeline.
    performance.mark?.("mascot renderer made");
    const gl = view.gl;
    gl.toneMapping = THREE.NeutralToneMapping;
    gl.setClearColor(0x000000, 0);
    onRenderer?.(rendererName(gl.getContext()));
    gl.debug.onShaderError = () => fail("shader");
    gl.domElement.addEventListener("webglcontextlost", (event) => {
      event.preventDefault();
      if (alive.current) fail("context lost");
    });
  };

  return (
    <FailureBoundary onFailure={fail}>
      <Canvas
        frameloop="never"
        dpr={dpr}
        gl={{
          alpha: true,
          antialias,
          powerPreference: "low-power",
          premultipliedAlpha: true,
        }}
        camera={{ fov: camera.fov, near: 0.1, far: 30, position: [0, 0, camera.distance] }}
        onCreated={created}
        style={{ position: "absolute", inset: 0, pointerEvents: "none" }}
      >
        <MascotScene
          {...scene}
          onError={(error) => fail(error instanceof Error ? error.message : String(error))}
          onFrame={(rig, view) => {
            try {
              onFrame?.(rig, view);
            } catch (error) {
              fail(error instanceof Error ? error.message : String(error));
            }
            if (!seen.current.firstFrame) {
              seen.current.firstFrame = true;
              // The frame is drawn right after this callback.
              queueMicrotask(onFirstFrame);
            }
          }}
        />
      </Canvas>
    </FailureBoundary>
  );
}
