import { useCallback, useEffect, useState } from 'react';
import { Provider } from 'react-redux';
import { initStore, type AppStore } from '../store';
import { Toasts } from './Toasts';
import { Home } from './Home';
import { UpdaterMount } from '../features/updater/UpdaterMount';

type Phase = { kind: 'loading' } | { kind: 'ready'; store: AppStore } | { kind: 'failed'; reason: string };

// Loads the local database, then shows the application; a failed load offers Retry.
export function StartScreen() {
  const [phase, setPhase] = useState<Phase>({ kind: 'loading' });
  const load = useCallback(() => {
    setPhase({ kind: 'loading' });
    initStore().then(
      (store) => setPhase({ kind: 'ready', store }),
      (err: unknown) => setPhase({ kind: 'failed', reason: err instanceof Error ? err.message : String(err) }),
    );
  }, []);
  useEffect(load, [load]);

  return (
    <>
      {phase.kind === 'loading' && <div className="start-skeleton" aria-busy="true" />}
      {phase.kind === 'failed' && (
        <div className="start-error" role="alert">
          <p>Could not load your data: {phase.reason}</p>
          <button type="button" onClick={load}>
            Retry
          </button>
        </div>
      )}
      {phase.kind === 'ready' && (
        <Provider store={phase.store}>
          <Home />
        </Provider>
      )}
      <Toasts />
      <UpdaterMount />
    </>
  );
}
