// How the layer check reads the sources: TypeScript and JSX taken away, with type-only imports kept as
// plain imports so that the rules see them too (a component importing the store's types still imports
// the store).
function keepTypeImports({ types: t }) {
  return {
    visitor: {
      Program(path) {
        for (const p of path.get('body')) {
          const n = p.node;
          if (p.isImportDeclaration()) {
            if (n.importKind === 'type' || (n.specifiers.length && n.specifiers.every((s) => s.importKind === 'type'))) {
              n.importKind = 'value';
              n.specifiers = [];
            }
          } else if ((p.isExportNamedDeclaration() || p.isExportAllDeclaration()) && n.source) {
            const typeOnly = n.exportKind === 'type' || (n.specifiers?.length && n.specifiers.every((s) => s.exportKind === 'type'));
            if (typeOnly) p.replaceWith(t.importDeclaration([], t.stringLiteral(n.source.value)));
          }
        }
      },
    },
  };
}

module.exports = {
  plugins: [keepTypeImports],
  presets: [['@babel/preset-typescript', { onlyRemoveTypeImports: true }], ['@babel/preset-react', { runtime: 'automatic' }]],
};
