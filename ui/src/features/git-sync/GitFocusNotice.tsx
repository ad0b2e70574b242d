// The notice of the focus check, bottom right: shown while a newer folder is read in, or when the
// folder has edits of its own that an import could overwrite.
import { useEffect, useRef, useState } from 'react';
import { X } from 'lucide-react';
import { Button, IconButton } from '../../components/Button';
import { getStore } from '../../store';
import { insideApplication } from '../../bridge/ipc';
import { checkDiskOnFocus, importNow, skipDiskChanges } from './focusCheck';
import './gitSync.css';
import { desktopAPI } from '../../bridge/desktopApi';

export type NoticeState = 'idle' | 'importing' | 'conflict';

/** Runs the check on every focus of the window; one check at a time. */
export function useFocusCheck(subscribe: (onFocus: () => void) => () => void = subscribeToWindowFocus) {
  const [state, setState] = useState<NoticeState>('idle');
  const running = useRef(false);
  useEffect(
    () =>
      subscribe(() => {
        if (running.current) return;
        running.current = true;
        void checkDiskOnFocus(getStore(), () => setState('importing'))
          .then((outcome) => setState((now) => (outcome === 'conflict' ? 'conflict' : now === 'conflict' ? now : 'idle')))
          .finally(() => (running.current = false));
      }),
    [subscribe],
  );
  const runImport = () => {
    setState('importing');
    void importNow(getStore()).finally(() => setState('idle'));
  };
  const skip = () => {
    setState('idle');
    void skipDiskChanges(getStore());
  };
  return { state, runImport, skip, dismiss: () => setState('idle') };
}

function subscribeToWindowFocus(onFocus: () => void): () => void {
  if (!insideApplication() || !desktopAPI.onWindowFocus) return () => {};
  return desktopAPI.onWindowFocus(() => onFocus());
}

export function GitFocusNotice({ subscribe }: { subscribe?: (onFocus: () => void) => () => void }) {
  const { state, runImport, skip, dismiss } = useFocusCheck(subscribe);
  if (state === 'idle') return null;
  if (state === 'importing') {
    return (
      <div className="git-notice" role="status">
        <p className="git-notice-title">Importing changes from disk…</p>
      </div>
    );
  }
  return (
    <div className="git-notice" role="alertdialog" aria-label="Files updated on disk">
      <div className="git-notice-head">
        <p className="git-notice-title">Files updated on disk</p>
        <IconButton label="Dismiss" title="Dismiss" icon={<X size={14} />} size="sm" onClick={dismiss} />
      </div>
      <p className="git-notice-text">Local changes may be overwritten.</p>
      <div className="git-notice-actions">
        <Button size="sm" variant="primary" onClick={runImport}>
          Import
        </Button>
        <Button size="sm" variant="secondary" onClick={skip}>
          Skip
        </Button>
      </div>
    </div>
  );
}
