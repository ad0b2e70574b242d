import { useEffect, useState } from 'react';
import { useAppSelector, selectActiveWorkspaceCollections, selectActiveWorkspaceEnvironments } from '../store';
import { insideApplication } from '../bridge/ipc';

// The plain start page until the full shell lands: what the local store holds.
export function Home() {
  const collections = useAppSelector(selectActiveWorkspaceCollections);
  const environments = useAppSelector(selectActiveWorkspaceEnvironments);
  const [theme, setTheme] = useState<string>('light');

  useEffect(() => {
    if (!insideApplication()) return;
    window.desktopAPI.getSystemTheme().then((t) => setTheme(String(t)), () => {});
    return window.desktopAPI.onSystemAppearanceChanged((t) => setTheme(t));
  }, []);

  return (
    <main className={`home theme-${theme}`} data-theme={theme}>
      <header className="titlebar">Tolvek</header>
      <section>
        <h1>Tolvek</h1>
        <p>A fast, local-first, no-nonsense API client.</p>
        <h2>Collections</h2>
        <ul data-testid="collections">
          {collections.map((c) => (
            <li key={c.id}>{c.name}</li>
          ))}
        </ul>
        <h2>Environments</h2>
        <ul data-testid="environments">
          {environments.map((e) => (
            <li key={e.id}>{e.name}</li>
          ))}
        </ul>
      </section>
    </main>
  );
}
