import { desktopAPI } from './bridge/desktopApi';
import { createRoot } from 'react-dom/client';
import { StartScreen } from './app/StartScreen';
import { beforeClose, startStore } from './app/startup';
import { applyStoredThemeBeforePaint } from './features/settings';
import '@fontsource/inter/latin-400.css';
import '@fontsource/inter/latin-500.css';
import '@fontsource/inter/latin-600.css';
import '@fontsource/inter/latin-700.css';
import '@fontsource/ibm-plex-mono/latin-400.css';
import './styles/themes/index.css';
import './styles/base.css';
import './styles/components.css';
import './styles/layout.css';

// The page's one bridge object, on the window before the first render and never replaced.
Object.defineProperty(window, 'desktopAPI', { value: desktopAPI, writable: false, configurable: false });
// The native side calls this before the window closes, and waits (bounded) for pending saves.
window.__tolvekBeforeClose = beforeClose;
// The stored state starts loading now; its theme is on the root before the shell paints.
void applyStoredThemeBeforePaint(startStore());

const root = createRoot(document.getElementById('root')!);
root.render(<StartScreen />);
