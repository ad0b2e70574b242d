// Builds the page's snippet generators into one module node can import.
import { join } from 'node:path';
import { loadPageBundle, ui } from '../lib/pageBundle.mjs';

export const loadGenerators = () => loadPageBundle(join(ui, 'src', 'features', 'snippets', 'generators.ts'));
