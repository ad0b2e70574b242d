import { lazy, Suspense } from 'react';

// The editors load with the tab, so the send path can import the runners without them.
const ScriptsEditors = lazy(() => import('./ScriptsEditors'));

export function ScriptsTab({ tabId }: { tabId: string }) {
  return (
    <Suspense fallback={null}>
      <ScriptsEditors tabId={tabId} />
    </Suspense>
  );
}
