# shellcheck shell=bash
# Bash completion for tessaloam: its commands, their options and the values of those, and the
# files or directories that the operands name. What each command takes is asked of the program
# being completed (tessaloam --complete), so that it is what that very program takes. Installed
# as share/bash-completion/completions/tessaloam.

# Reads what "PROGRAM --complete [COMMAND]" prints: the line of the operands ("none", "files"
# and the endings, "directories", or "commands" and their names) into _tessaloam_operand, and
# one line for each option into _tessaloam_options: its short form, its long forms ("=" after
# one that takes a value; the first is offered, the others are aliases), then its values.
_tessaloam_table() {
    local table
    _tessaloam_operand=()
    _tessaloam_options=()
    table=$("$1" --complete ${2:+"$2"} 2>/dev/null) || return 1
    mapfile -t _tessaloam_options <<<"$table"
    read -ra _tessaloam_operand <<<"${_tessaloam_options[0]}"
    _tessaloam_options=("${_tessaloam_options[@]:1}")
}

# The option that word names, as getopt_long takes it, into _tessaloam_option, the words of its
# line: a short one as it is, a long one whole or by a prefix of the names of no other option.
_tessaloam_named() {
    local word=$1 line name found="" count=0
    local -a parts
    _tessaloam_option=()
    [[ $word == -?* && $word != -- ]] || return 1
    for line in "${_tessaloam_options[@]}"; do
        read -ra parts <<<"$line"
        for name in "${parts[@]}"; do
            [[ $name == -* ]] || break
            name=${name%=}
            if [[ $name == "$word" ]]; then
                _tessaloam_option=("${parts[@]}")
                return 0
            fi
            if [[ $word == --?* && $name == "$word"* && $found != "$line" ]]; then
                found=$line
                ((count++))
            fi
        done
    done
    ((count == 1)) || return 1
    read -ra _tessaloam_option <<<"$found"
}

# Whether the option in _tessaloam_option takes a value; its values in _tessaloam_values.
_tessaloam_valued() {
    local part valued=1
    _tessaloam_values=()
    for part in "${_tessaloam_option[@]}"; do
        if [[ $part == -*= ]]; then
            valued=0
        elif [[ $part != -* ]]; then
            _tessaloam_values+=("$part")
        fi
    done
    return $valued
}

# The options that are offered: each one's short form and its first long form.
_tessaloam_offered() {
    local line part long
    local -a parts
    _tessaloam_words=()
    for line in "${_tessaloam_options[@]}"; do
        read -ra parts <<<"$line"
        long=""
        for part in "${parts[@]}"; do
            if [[ $part == --* && -z $long ]]; then
                long=$part
                _tessaloam_words+=("$part")
            elif [[ $part == -? ]]; then
                _tessaloam_words+=("$part")
            fi
        done
    done
}

_tessaloam_reply() {
    # shellcheck disable=SC2312 # compgen fails when nothing matches, leaving COMPREPLY empty
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
}

# A lone option completed as "--opt=" waits for its value; among several, bash adds no space.
_tessaloam_nospace() {
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
}

_tessaloam() {
    local cur prev words cword split
    _init_completion -s || return
    # What the helpers above fill, kept out of the user's shell.
    local -a _tessaloam_operand _tessaloam_options _tessaloam_option _tessaloam_values \
        _tessaloam_words

    local program=${words[0]}
    __expand_tilde_by_ref program
    _tessaloam_table "$program" || return

    # The command is the first word that is neither an option nor the value of one; what render
    # and new complete is relative to where the -C options lead, each taken from the last as
    # tessaloam takes them, since that is where tessaloam will run them.
    local i word command="" at=0 dir="" next
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        next=""
        if [[ $word == --?*=* ]]; then
            _tessaloam_named "${word%%=*}" && next=${word#*=}
        elif [[ $word == -[!-]?* ]]; then
            _tessaloam_named "${word:0:2}" && _tessaloam_valued && next=${word:2}
        elif [[ $word == -* ]]; then
            if _tessaloam_named "$word" && _tessaloam_valued; then
                ((i++))
                next=${words[i]}
            fi
        else
            command=$word
            at=$i
            break
        fi
        # -C is the option whose value moves where tessaloam runs.
        [[ ${_tessaloam_option[0]-} == -C && -n $next ]] || continue
        __expand_tilde_by_ref next
        if [[ -z $dir || $next == /* ]]; then
            dir=$next
        else
            dir=$dir/$next
        fi
    done

    if [[ -z $command ]]; then
        if _tessaloam_named "$prev" && _tessaloam_valued; then
            [[ ${_tessaloam_option[0]} == -C ]] && _filedir -d
            return
        fi
        if [[ $cur == -* ]]; then
            _tessaloam_offered
            _tessaloam_reply "${_tessaloam_words[*]}"
            _tessaloam_nospace
        elif [[ ${_tessaloam_operand[0]} == commands ]]; then
            _tessaloam_reply "${_tessaloam_operand[*]:1}"
        fi
        return
    fi

    _tessaloam_table "$program" "$command" || return
    if _tessaloam_named "$prev" && _tessaloam_valued; then
        _tessaloam_reply "${_tessaloam_values[*]}"
        return
    fi
    # The value of an option that the command does not take: no operand follows.
    $split && return

    if [[ $cur == -* ]]; then
        _tessaloam_offered
        _tessaloam_reply "${_tessaloam_words[*]}"
        _tessaloam_nospace
        return
    fi

    local type ending
    case ${_tessaloam_operand[0]} in
        commands)
            # One command at the most, and only the first operand names it.
            for ((i = at + 1; i < cword; i++)); do
                [[ ${words[i]} == -* ]] || return
            done
            _tessaloam_reply "${_tessaloam_operand[*]:1}"
            return
            ;;
        files)
            type=""
            for ending in "${_tessaloam_operand[@]:1}"; do
                type+=${type:+|}$ending
            done
            ;;
        directories) type=-d ;;
        *) return ;;
    esac
    if [[ -n $dir ]]; then
        local here=$PWD
        builtin cd -- "$dir" 2>/dev/null || return
        _filedir "$type"
        builtin cd -- "$here" || return
    else
        _filedir "$type"
    fi
} &&
    complete -F _tessaloam tessaloam
