// The import and export modules of the page, bundled for node so outside validators and runners
// can read what they write (and feed what they read).
export { importOpenApi, DEFAULT_OPENAPI_OPTIONS } from '../../../ui/src/features/import-export/importOpenApi';
export { importPostman } from '../../../ui/src/features/import-export/importPostman';
export { parseOwnExport } from '../../../ui/src/features/import-export/importOwn';
export { detectFormat } from '../../../ui/src/features/import-export/detect';
export { planImport } from '../../../ui/src/features/import-export/runImport';
export { generateOpenApi, serialiseSpec } from '../../../ui/src/features/import-export/openapi';
export { collectionExport, toJsonText } from '../../../ui/src/features/import-export/ownExport';
export { createAppStore } from '../../../ui/src/store/store';
