import { useLayoutEffect, useRef, useState, type FocusEvent, type PointerEvent, type RefObject } from "react";

export interface BuiltOnReach<E extends HTMLElement> {
  built: boolean;
  // Ready for the real trigger: focus comes back to it when the stand-in had it.
  triggerRef: RefObject<E | null>;
  // Handlers for the stand-in.
  reach: {
    onPointerEnter: (event: PointerEvent) => void;
    onFocus: (event: FocusEvent) => void;
  };
}

// Builds a costly control when the pointer comes over its stand-in or the
// stand-in takes focus, both of which come before any press.
export function useBuiltOnReach<E extends HTMLElement>(): BuiltOnReach<E> {
  const [built, setBuilt] = useState(false);
  const hadFocus = useRef(false);
  const triggerRef = useRef<E | null>(null);

  useLayoutEffect(() => {
    if (!built || !hadFocus.current) return;
    hadFocus.current = false;
    triggerRef.current?.focus();
  }, [built]);

  return {
    built,
    triggerRef,
    reach: {
      onPointerEnter: () => setBuilt(true),
      onFocus: () => {
        hadFocus.current = true;
        setBuilt(true);
      },
    },
  };
}
