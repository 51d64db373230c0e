import { useCallback, useState } from "react";

/** A boolean kept in local storage as JSON; absent reads as false. */
export function useStoredFlag(key: string): [boolean, (v: boolean) => void] {
  const [value, setValue] = useState<boolean>(() => {
    try {
      return JSON.parse(localStorage.getItem(key) ?? "false") === true;
    } catch {
      return false;
    }
  });
  const set = useCallback(
    (v: boolean) => {
      setValue(v);
      localStorage.setItem(key, JSON.stringify(v));
    },
    [key],
  );
  return [value, set];
}
