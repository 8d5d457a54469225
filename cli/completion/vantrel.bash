# bash completion for vantrel(1), installed as
# share/bash-completion/completions/vantrel: its options, the modes of
# --dither and --palette, and file names: any file for INPUT, folders and .gif
# files for OUTPUT.gif. The options are those vantrel --help lists (the tests
# hold the two lists to each other).

_vantrel() {
  local valued=' -t --threshold -l --loop -d --dither --palette --colors -f --frames --start 
    --duration --end -r --rate --stream --key --width --height --size --threads --copy-limit '
  local flags=' --no-loop -O --optimize --stable-dither --no-rotate --allow-network -y --force
    -q --quiet -h --help
    -V --version '
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  # bash splits --name=value at the '=': complete the value as after a space.
  [[ $cur == = ]] && return
  [[ $prev == = ]] && prev=${COMP_WORDS[COMP_CWORD-2]}
  if [[ $valued == *" $prev "* ]]; then
    if [[ $prev == -d || $prev == --dither ]]; then
      COMPREPLY=($(compgen -W 'none light full fs jjn' -- "$cur"))
    elif [[ $prev == --palette ]]; then
      COMPREPLY=($(compgen -W 'fixed clip' -- "$cur"))
    fi
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$valued $flags" -- "$cur"))
    return
  fi
  # INPUT, or OUTPUT.gif once INPUT is given: the names so far, past the
  # options and their values.
  local i names=0
  for ((i = 1; i < COMP_CWORD; i++)); do
    local word=${COMP_WORDS[i]}
    if [[ $valued == *" $word "* ]]; then
      ((i++))
    elif [[ $word == = ]]; then
      ((i++))
    elif [[ $word != -?* && ${COMP_WORDS[i+1]} != = ]]; then
      ((names++))
    fi
  done
  local IFS=$'\n'
  compopt -o filenames 2>/dev/null
  if ((names == 0)); then
    COMPREPLY=($(compgen -f -- "$cur"))
  else
    COMPREPLY=($(compgen -d -- "$cur") $(compgen -f -X '!*.[gG][iI][fF]' -- "$cur"))
  fi
}
complete -F _vantrel vantrel
