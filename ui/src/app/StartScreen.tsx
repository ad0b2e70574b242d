import { useCallback, useEffect, useState } from 'react';
import { Provider } from 'react-redux';
import type { AppStore } from '../store';
import { startStore } from './startup';
import { Toasts } from './Toasts';
import { Shell } from './Shell';
import { ErrorBoundary } from './ErrorBoundary';

type Phase = { kind: 'loading' } | { kind: 'ready'; store: AppStore } | { kind: 'failed'; reason: string };

// Loads the local database, then shows the application; a failed load offers Retry.
export function StartScreen() {
  const [phase, setPhase] = useState<Phase>({ kind: 'loading' });
  const load = useCallback(() => {
    setPhase({ kind: 'loading' });
    startStore().then(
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
          <button type="button" className="btn btn-primary btn-md" onClick={load}>
            Retry
          </button>
        </div>
      )}
      {phase.kind === 'ready' && (
        <Provider store={phase.store}>
          <ErrorBoundary area="Tolvek">
            <Shell />
          </ErrorBoundary>
        </Provider>
      )}
      <Toasts />
    </>
  );
}
